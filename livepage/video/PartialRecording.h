#pragma once
// A killed recording keeps its frames: its partial is a readable AVI up to the last whole frame.

namespace tarvo {

// Teaches the partial-file cleanup to rename a stale recording's partial that holds frames to its
// recording's name instead of removing it. Call once at start, before any folder is cleaned.
void registerRecordingRecovery();

}  // namespace tarvo
