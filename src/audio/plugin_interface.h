// The input plug-in interface (version 2 input modules and the output module a
// host hands them), laid out as the published interface defines its records.
//
// A plug-in library exports `winampGetInModule2`, which returns its input
// module. The host fills in the fields marked "host", calls Init, then Play
// with a file name; the plug-in decodes on a thread of its own and delivers PCM
// through outMod->Open / CanWrite / Write. Window and instance handles are
// opaque pointers here (null on this platform).
#pragma once

extern "C" {

typedef void* PluginWindow;
typedef void* PluginInstance;

// The version numbers of the two records.
enum { kInModuleVersion = 0x100, kOutModuleVersion = 0x10 };

typedef struct Out_Module {
  int version;  // kOutModuleVersion
  const char* description;
  int id;
  PluginWindow hMainWindow;     // host
  PluginInstance hDllInstance;  // host
  void (*Config)(PluginWindow parent);
  void (*About)(PluginWindow parent);
  void (*Init)(void);
  void (*Quit)(void);
  // Returns the latency in ms, or < 0 when the output cannot be opened.
  int (*Open)(int sampleRate, int channels, int bitsPerSample, int bufferLengthMs, int preBufferMs);
  void (*Close)(void);
  // 0 when written, non-zero when refused.
  int (*Write)(char* buffer, int length);
  // Bytes that can be written now without blocking.
  int (*CanWrite)(void);
  // Non-zero while written data is still playing; plug-ins poll it at their end.
  int (*IsPlaying)(void);
  int (*Pause)(int pause);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*Flush)(int timeMs);
  int (*GetOutputTime)(void);
  int (*GetWrittenTime)(void);
} Out_Module;

typedef struct In_Module {
  int version;  // kInModuleVersion
  const char* description;
  PluginWindow hMainWindow;     // host
  PluginInstance hDllInstance;  // host
  const char* FileExtensions;   // "ext\0Description\0...\0"
  int is_seekable;
  int UsesOutputPlug;
  void (*Config)(PluginWindow parent);
  void (*About)(PluginWindow parent);
  void (*Init)(void);
  void (*Quit)(void);
  void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
  int (*InfoBox)(const char* file, PluginWindow parent);
  int (*IsOurFile)(const char* file);
  // 0 on success.
  int (*Play)(const char* file);
  void (*Pause)(void);
  void (*UnPause)(void);
  int (*IsPaused)(void);
  void (*Stop)(void);
  int (*GetLength)(void);
  int (*GetOutputTime)(void);
  void (*SetOutputTime)(int timeMs);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  // Visualisation, DSP and information callbacks (host).
  void (*SAVSAInit)(int maxLatencyMs, int sampleRate);
  void (*SAVSADeInit)(void);
  void (*SAAddPCMData)(void* pcm, int channels, int bitsPerSample, int timestamp);
  int (*SAGetMode)(void);
  void (*SAAdd)(void* data, int timestamp, int csa);
  void (*VSAAddPCMData)(void* pcm, int channels, int bitsPerSample, int timestamp);
  int (*VSAGetMode)(int* specChannels, int* waveChannels);
  void (*VSAAdd)(void* data, int timestamp);
  void (*VSASetInfo)(int sampleRate, int channels);
  int (*dsp_isactive)(void);
  int (*dsp_dosamples)(short* samples, int frames, int bitsPerSample, int channels, int sampleRate);
  void (*EQSet)(int on, char data[10], int preamp);
  void (*SetInfo)(int bitrate, int sampleRate, int stereo, int synched);
  Out_Module* outMod;  // host
} In_Module;

// The one export of a plug-in library.
typedef In_Module* (*GetInModule2Function)(void);

}  // extern "C"
