"""A file-size limit on the client (RLIMIT_FSIZE): a records file that outgrows it is a write
failure told to the operator with its reason, and the client goes on working."""
import os
import resource
import sys

from tarvo_e2e import CMD_DOOR_STATUS, Session, wait

LIMIT = 2048  # bytes; the simulator's default record log makes a text file several times that


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))


def main(build_dir):
    s = Session(build_dir, lang=2, client_preexec=limit_file_size)
    try:
        s.press("Connect")
        wait("connected", lambda: s.text("Status:") == "Connected Device")
        wait("record count", lambda: s.text("Total:") not in (None, "0"), 8)
        path = os.path.join(s.tmp, "records.txt")
        s.press("Download Record")
        s.file_dialog("Save As", path, "Save")
        s.answer("Could not write the file: %s (the file is larger than allowed)" % path, timeout=15)
        assert s.client.poll() is None, "the client ended with %s" % s.client.returncode
        assert not os.path.exists(path), "a file at the chosen name"
        left = [n for n in os.listdir(s.tmp) if n.startswith(".tarvo-part-")]
        assert not left, "partial files left: %s" % left
        polls = s.sim_counts().get((0, CMD_DOOR_STATUS), 0)
        wait("the client still polls", lambda: s.sim_counts().get((0, CMD_DOOR_STATUS), 0) > polls, 5)
        print("e2e file limit: 1 passed, 0 failed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
