// The input plug-in host: loads in_mt2.so, hands it an output module whose Write
// fills a ring of decoded PCM, and plays that ring through a user stream.
#pragma once

#include "audio/audio_library.h"
#include "audio/plugin_interface.h"

namespace kova {

constexpr int kOutputRingFrames = 88200;  // 2 s of 16-bit stereo at 44100 Hz

// Starts the plug-in on `name` (resolved like every data file; a file that only
// exists in the data archive is handed over as a private temporary copy).
// The stream carrying its output, or 0 when the plug-in library, its entry
// point, the file or the stream is missing.
AudioHandle StartPluginModule(const char* name);
// Frees the stream (no callback runs after that), then stops and quits the plug-in.
// The library stays loaded.
void StopPluginModule(AudioHandle stream);

// The output module handed to plug-ins (its Write and CanWrite are the ring's).
Out_Module* PluginOutput();
// Frames waiting in the ring (tests).
int OutputRingFill();
// Times the stream has restarted the plug-in since the last start (tests).
int PluginRestarts();
// Stops a plug-in still playing, then forgets its track, temporary copy, ring and restarts; the
// library stays loaded (ResetAudio).
void ResetPluginHost();

}  // namespace kova
