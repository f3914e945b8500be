"""The real client recording from one simulated device under Xvfb: resident memory before and
after the first Video press (and the kernel's high-water mark), and the client's CPU per
recorded frame (all its threads), taken as the CPU of a recording stretch less that of as long a
stretch of the same page not recording. Beside it, in the same round, its three floors: a bare
libjpeg-turbo compression of the frames of that very recording, a bare Qt widget repainting an
overlay frame on the same display (bench/camera/repaint_floor.cpp), and the bare link chain of
one overlay frame, its blocks fetched and acknowledged with plain socket calls from a second
simulated device (bench/camera/frame_floors.cpp); their sum and the ratio (goal <= 1.3). The
rounds take turns, recording then floors, so the machine's load falls on both alike.
    dbus-run-session -- /usr/bin/python3 bench/camera/recording_figures.py [BUILD_DIR] [SECONDS] [ROUNDS]"""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from tarvo_e2e import Session, wait  # noqa: E402


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0  # MB
    return -1.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu(pid):
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[int(task)] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except OSError:
            pass
    return out


def floor_ms(argv, env=None, word="floor"):
    """Runs a floor program; the figure in ms from its line, None when it failed."""
    out = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=300)
    print("  " + (out.stdout.strip() or "%s failed: %s" % (os.path.basename(argv[0]), out.stderr.strip())))
    for line in out.stdout.splitlines():
        if word == "bare widget" and "bare widget" in line:
            return float(line.rsplit("bare widget", 1)[1].split()[0])
        if word == "floor" and " floor: " in line:
            return float(line.split(" floor: ", 1)[1].split()[0])
    return None


def recorded_frames(path):
    return int(subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
                              capture_output=True, text=True, check=True).stdout.strip())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    floors = os.path.join(build, "bench", "camera", "frame_floors")
    repaint = os.path.join(build, "bench", "camera", "repaint_floor")
    # The client talks to the first device; the bare link chain to the second, whose camera is its own.
    s = Session(build, devices=("127.0.0.1", "127.0.0.2"), extra_config="[Video]\nDir={tmp}/videos\n")
    try:
        pid = s.client.pid
        s.press("Connect")
        wait("pictures", lambda: s.find("Refresh Image", "push button"), 20)
        time.sleep(8)  # both channels' pictures in, the page settled
        seen = set()
        ratios = []
        for k in range(1, rounds + 1):
            print("round %d of %d, load %s" % (k, rounds, " ".join("%.1f" % x for x in os.getloadavg())))
            rss_idle = status(pid, "VmRSS")
            c0 = cpu_seconds(pid)
            idle0 = thread_cpu(pid)
            time.sleep(seconds)
            idle_cpu = cpu_seconds(pid) - c0
            idle1 = thread_cpu(pid)
            t0 = time.time()
            s.press("Video")
            wait("recording", lambda: s.find("Stop Video", "push button"))
            pressed = time.time() - t0
            c1 = cpu_seconds(pid)
            threads0 = thread_cpu(pid)
            time.sleep(seconds)
            rec_cpu = cpu_seconds(pid) - c1
            threads1 = thread_cpu(pid)
            rss_rec = status(pid, "VmRSS")
            hwm = status(pid, "VmHWM")
            s.press("Stop Video")
            wait("stopped", lambda: s.find("Video", "push button"))
            new = lambda: sorted(set(glob.glob(os.path.join(s.tmp, "videos", "Video-*.avi"))) - seen)
            video = wait("video file", new, 10)[-1]
            seen.add(video)
            frames = recorded_frames(video)
            per_frame = (rec_cpu - idle_cpu) / max(1, frames) * 1000
            print("  resident: %.1f MB before the press, %.1f MB recording (+%.1f), high-water mark %.1f MB"
                  % (rss_idle, rss_rec, rss_rec - rss_idle, hwm))
            print("  Video press to Stop Video caption seen: %.0f ms (through the accessibility bus)" % (pressed * 1000))
            print("  %d frames in about %.1f s of recording (%.1f per second)" % (frames, seconds, frames / seconds))
            print("  client CPU: %.2f s recording, %.2f s not recording over %.0f s; %.3f ms per frame"
                  % (rec_cpu, idle_cpu, seconds, per_frame))
            busy = sorted(((threads1[t] - threads0.get(t, 0), t) for t in threads1), reverse=True)[:3]
            # Each thread's share of a frame, less what it spent in as long a stretch not recording.
            share = ["%d %.2f ms" % (t, (threads1[t] - threads0.get(t, 0) - (idle1.get(t, 0) - idle0.get(t, 0)))
                                     / max(1, frames) * 1000) for _, t in busy]
            print("  per frame by busiest thread (%d is the UI thread), recording less not recording: %s"
                  % (pid, ", ".join(share)))
            jpeg = floor_ms([floors, "jpeg", video, "3"])
            link = floor_ms([floors, "link", str(s.port), "127.0.0.2", "250"])
            paint = floor_ms([repaint, "250"], env=dict(s.env, QT_ACCESSIBILITY="0"), word="bare widget")
            if None in (jpeg, link, paint):
                print("  a floor failed: no ratio this round")
                continue
            total = jpeg + link + paint
            ratios.append(per_frame / total)
            print("  floors: jpeg %.3f + repaint %.3f + link %.3f = %.3f ms; client / floors %.3f (goal <= 1.3)"
                  % (jpeg, paint, link, total, per_frame / total))
        if ratios:
            r = sorted(ratios)
            print("client CPU per recorded frame / sum of its floors, %d rounds: median %.3f, %.3f .. %.3f (goal <= 1.3); "
                  "load %s" % (len(r), r[len(r) // 2], r[0], r[-1], " ".join("%.1f" % x for x in os.getloadavg())))
    finally:
        s.close()


if __name__ == "__main__":
    main()
