#pragma once
// The video encoder lives in a module of its own, loaded the first time a recording
// starts: the encoding library drags in some fifty megabytes of codec and image
// libraries that a client which never records has no use for.
#include <cstddef>
#include <cstdint>

extern "C" {

struct TarvoVideoApi {
  // Opens a Motion-JPEG AVI for w x h BGR frames; null when the file cannot be made.
  void* (*open)(const char* path, int width, int height, double fps);
  // One w x h BGR frame, rows `step` bytes apart; false when it was not written.
  bool (*write)(void* writer, const uint8_t* bgr, int width, int height, size_t step);
  // Finishes the file and frees the writer.
  void (*close)(void* writer);
};

// The module's only export.
const TarvoVideoApi* tarvo_video_api();
}

#define TARVO_VIDEO_MODULE "libtarvo_video.so"
#define TARVO_VIDEO_API_SYMBOL "tarvo_video_api"
