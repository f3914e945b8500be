#pragma once
// Every timing the client works by, in one place. The program always runs
// with the defaults; tests pass shorter ones.
namespace tarvo {

struct Timings {
  int timeoutMs = 1000;  // send and receive time-out of a slot's sockets
  // The polls that keep a device talking go out once a time-out: a reply that comes a few
  // milliseconds late (a busy UI thread, a loaded machine) must not cost a reconnect.
  int receiveGraceMs = 250;
  // A packet that has begun must keep coming at least this fast, averaged over each window of its
  // reading: a device that sends a byte a second stays under the time-out and would hold the link
  // (and every other reply of it) for ever. A slow mobile link carries several KiB a second, and a
  // 6 MiB reply at exactly the floor still arrives, in about 100 minutes.
  int packetMinBytesPerSecond = 1024;
  int packetPaceWindowMs = 10000;
  int firstPictureDelayMs = 3000;   // after connecting, before channel 1's picture request
  int secondPictureDelayMs = 2000;  // then before channel 2's
  int reconnectPauseMs = 5000;      // after a drop, before the next attempt
  int socketPollMs = 1000;          // how often the connection thread looks at the socket
  int heartbeatMs = 2000;           // timer A
  int clockMs = 1000;               // timer B
  int doorsMs = 1000;               // timer C
  int recordCountMs = 2000;         // timer D
  int cameraStatusMs = 2000;        // timer E
  // The records archive reads a device's MAC and Device ID once a link is up (request 13); one
  // that has not told them this long after is archived as its address, not identified.
  int identityWaitMs = 5000;
  int uploadIdleMs = 30000;  // an upload with no reply for this long is given up
  // A record download whose reply has not begun this long after its request is given up and the
  // operator told; time the receive thread spends in handlers does not count.
  int recordReplyMs = 30000;
  // After the last block the device writes what it got before it answers: this long is waited
  // before the operator is told the result has not come yet (the upload is not given up).
  int uploadResultWaitMs = 300000;
};

}  // namespace tarvo
