/*
 * Makes sound data for the tests, plays it without sound hardware and measures what comes out.
 * Tones are built as interleaved 16-bit samples and packed into WAV bytes or encoded to an Ogg
 * Vorbis file. For playback, a symbol lookup handed to the OpenAL loader swaps the device and
 * context functions for ones that use the loopback device; they share gLoopback with
 * renderLoopback, so the lookup must be installed before the driver starts. The other way is a
 * child run of the same program whose OpenAL configuration records to a WAV file, which is read
 * back here. The measuring functions treat their samples as one channel.
 */
#include "audioTestUtil.h"

#include "testUtil.h"

#include "audio/openAL.h"

#include <AL/alext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vorbis/vorbisenc.h>

namespace audiotest
{
   // Every channel of a frame gets the same value: with three channels, frame 2 fills elements 6,
   // 7 and 8. Adding 0.5 rounds the frame count, so a product that lands just under a whole number
   // does not lose a frame.
   std::vector<int16_t> sineSamples(double frequency, double seconds, int rate, int channels, double amplitude)
   {
      size_t frames = size_t(seconds * rate + 0.5);
      std::vector<int16_t> out(frames * size_t(channels));
      for (size_t f = 0; f < frames; f++)
      {
         // An amplitude of 1 peaks at 32767; anything above that would not fit the 16-bit sample.
         int16_t v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(f) / rate)));
         for (int c = 0; c < channels; c++)
            out[f * size_t(channels) + size_t(c)] = v;
      }
      return out;
   }

   namespace
   {
      // Lowest byte first, as RIFF files want it on any host: 22050 is 0x5622 and is written as 22
      // 56 00 00.
      void put32(std::string& s, uint32_t v)
      {
         for (int i = 0; i < 4; i++)
            s.push_back(char((v >> (8 * i)) & 0xFF));
      }
      void put16(std::string& s, uint16_t v)
      {
         s.push_back(char(v & 0xFF));
         s.push_back(char(v >> 8));
      }
      // The size field leaves out the padding byte that brings odd data to an even length: "abc"
      // is stored with size 3 but takes 4 + 4 + 3 + 1 = 12 bytes. A reader has to skip that byte
      // to find the next chunk.
      void putChunk(std::string& s, const std::string& id, const std::string& data)
      {
         s += id;
         put32(s, uint32_t(data.size()));
         s += data;
         if (data.size() & 1)
            s.push_back('\0');
      }
   }

   // The "fmt " chunk comes first, then the extra chunks, then the samples. Without extra chunks
   // the format tag is at byte 20 and the samples start at byte 44, offsets that tests patching or
   // cutting the bytes depend on. The channel count and bit depth are written unchecked, so
   // unplayable files can be made too.
   std::string makeWav(int channels, int rate, int bits, const std::string& sampleBytes,
                       const std::vector<WavChunk>& before)
   {
      std::string fmt;
      // Format tag 1 is plain PCM.
      put16(fmt, 1);
      put16(fmt, uint16_t(channels));
      put32(fmt, uint32_t(rate));
      // Bytes per second, then bytes per frame: mono 16-bit at 22050 Hz gives 44100 and 2.
      put32(fmt, uint32_t(rate * channels * bits / 8));
      put16(fmt, uint16_t(channels * bits / 8));
      put16(fmt, uint16_t(bits));
      std::string body = "WAVE";
      putChunk(body, "fmt ", fmt);
      for (const WavChunk& c : before)
         putChunk(body, c.id, c.data);
      putChunk(body, "data", sampleBytes);
      std::string out = "RIFF";
      // The RIFF size counts from "WAVE" on, without the eight bytes before it: 2000 bytes of
      // samples give 4 + 24 + 8 + 2000 = 2036.
      put32(out, uint32_t(body.size()));
      return out + body;
   }

   std::string wavOf(const std::vector<int16_t>& samples, int channels, int rate, const std::vector<WavChunk>& before)
   {
      // The samples are copied in the host's byte order, which matches the WAV format on a
      // little-endian machine only.
      std::string bytes(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
      return makeWav(channels, rate, 16, bytes, before);
   }

   // Encodes in memory and writes the file only at the end; when the encoder does not accept the
   // channels and rate, it returns false and no file is written.
   bool writeOgg(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate)
   {
      vorbis_info vi;
      vorbis_info_init(&vi);
      if (vorbis_encode_init_vbr(&vi, channels, rate, 0.6f) != 0)
      {
         vorbis_info_clear(&vi);
         return false;
      }
      vorbis_comment vc;
      vorbis_comment_init(&vc);
      vorbis_dsp_state vd;
      vorbis_block vb;
      vorbis_analysis_init(&vd, &vi);
      vorbis_block_init(&vd, &vb);
      ogg_stream_state os;
      ogg_stream_init(&os, 12345);

      std::string out;
      ogg_page og;
      ogg_packet op;
      {
         ogg_packet h1, h2, h3;
         vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
         ogg_stream_packetin(&os, &h1);
         ogg_stream_packetin(&os, &h2);
         ogg_stream_packetin(&os, &h3);
         // Flushing forces the three headers out even though their page is not full, because
         // Vorbis audio has to begin on a fresh page.
         while (ogg_stream_flush(&os, &og) != 0)
         {
            out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
         }
      }
      const size_t frames = samples.size() / size_t(channels);
      size_t pos = 0;
      bool eos = false;
      while (!eos)
      {
         // At most 1024 frames at a time: 11025 frames go in as ten blocks of 1024 and one of 785,
         // and the next pass finds n at 0.
         size_t n = frames - pos < 1024 ? frames - pos : 1024;
         // Writing zero frames tells the encoder that the input has ended. It then releases what
         // it held back and marks the last packet, which sets the end flag on the last page and so
         // ends the outer loop.
         if (n == 0)
            vorbis_analysis_wrote(&vd, 0);
         else
         {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t f = 0; f < n; f++)
               for (int c = 0; c < channels; c++)
                  buffer[c][f] = float(samples[(pos + f) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
         }
         // The encoder keeps its own block sizes, so one write may yield no block or several.
         while (vorbis_analysis_blockout(&vd, &vb) == 1)
         {
            // The packet pointer is null because packets are fetched through the bitrate calls
            // that follow.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
               ogg_stream_packetin(&os, &op);
               while (!eos && ogg_stream_pageout(&os, &og) != 0)
               {
                  out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
                  out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
                  if (ogg_page_eos(&og))
                     eos = true;
               }
            }
         }
      }
      // The block and the encoder state refer to the stream info, so vi is cleared last.
      ogg_stream_clear(&os);
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
      vorbis_comment_clear(&vc);
      vorbis_info_clear(&vi);
      testutil::writeFile(path, out);
      return true;
   }

   // Walks the chunks to "data" and returns its samples, or nothing if there is no such chunk.
   std::vector<int16_t> readRecordedWav(const std::string& path)
   {
      std::string bytes = testutil::readFile(path);
      std::vector<int16_t> out;
      // Skips "RIFF", the file size and "WAVE".
      size_t pos = 12;
      while (pos + 8 <= bytes.size())
      {
         uint32_t size = 0;
         std::memcpy(&size, bytes.data() + pos + 4, 4);
         if (bytes.compare(pos, 4, "data") == 0)
         {
            size_t start = pos + 8;
            // The chunk's own size is ignored: everything up to the end of the file counts as
            // samples, and an odd last byte is dropped.
            size_t n = (bytes.size() - start) / 2;
            out.resize(n);
            std::memcpy(out.data(), bytes.data() + start, n * 2);
            return out;
         }
         pos += 8 + size + (size & 1);
      }
      return out;
   }

   // Counts rises from clearly below zero to clearly above it. N rises span N - 1 periods: 11
   // rises with 500 samples between first and last at 22050 Hz give 10 * 22050 / 500 = 441 Hz.
   // Fewer than two rises give 0.
   double measuredFrequency(const std::vector<int16_t>& samples, size_t from, size_t count, int rate)
   {
      const size_t end = from + count < samples.size() ? from + count : samples.size();
      // An eighth of the peak keeps small ripples around zero from counting as rises; the minimum
      // of 1 covers silence.
      const int hysteresis = std::max(1, peakOf(samples, from, count) / 8);
      size_t crossings = 0, firstAt = 0, lastAt = 0;
      bool below = false;
      for (size_t i = from; i < end; i++)
      {
         if (samples[i] < -hysteresis)
            below = true;
         else if (below && samples[i] > hysteresis)
         {
            below = false;
            if (crossings++ == 0)
               firstAt = i;
            lastAt = i;
         }
      }
      return crossings > 1 ? double(crossings - 1) * rate / double(lastAt - firstAt) : 0.0;
   }

   // A sample exactly at the threshold is quiet. end is one past the last loud sample, so with
   // joinGap 10 a stretch ending at 100 takes in a loud sample at 109, while one at 110 starts a
   // new stretch. The joining bridges the quiet samples where a wave passes through zero.
   std::vector<Stretch> loudStretches(const std::vector<int16_t>& samples, int threshold, size_t joinGap)
   {
      std::vector<Stretch> out;
      for (size_t i = 0; i < samples.size(); i++)
      {
         if (std::abs(int(samples[i])) <= threshold)
            continue;
         if (!out.empty() && i - out.back().end < joinGap)
            out.back().end = i + 1;
         else
            out.push_back({i, i + 1});
      }
      return out;
   }

   // The range is cut at the end of the samples, and an empty one gives 0. Working in int lets
   // -32768 count as 32768, which a 16-bit value cannot hold.
   int peakOf(const std::vector<int16_t>& samples, size_t from, size_t count)
   {
      int peak = 0;
      size_t end = from + count < samples.size() ? from + count : samples.size();
      for (size_t i = from; i < end; i++)
         peak = std::max(peak, std::abs(int(samples[i])));
      return peak;
   }

   namespace
   {
      // The library's real functions, filled in by loopbackLookup, and the device now open, which
      // is null when there is none.
      struct Loopback
      {
         int rate = 22050;
         LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
         LPALCRENDERSAMPLESSOFT render = nullptr;
         LPALCCREATECONTEXT createContext = nullptr;
         LPALCCLOSEDEVICE closeDevice = nullptr;
         ALCdevice* device = nullptr;
      };
      Loopback gLoopback;

      // Stands in for alcOpenDevice, so it has the same signature; the requested device name is
      // ignored.
      ALCdevice* openLoopbackDevice(const ALCchar*)
      {
         gLoopback.device = gLoopback.open(nullptr);
         return gLoopback.device;
      }

      // The loopback device's format comes with its context.
      ALCcontext* createLoopbackContext(ALCdevice* device, const ALCint*)
      {
         // The caller's attributes are dropped for these. Mono float must stay in step with
         // renderLoopback, which provides one float per frame.
         const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                      ALC_FREQUENCY, gLoopback.rate, 0};
         return gLoopback.createContext(device, attributes);
      }

      ALCboolean closeLoopbackDevice(ALCdevice* device)
      {
         // Forgetting the device makes a later renderLoopback return nothing instead of using a
         // closed device.
         if (device == gLoopback.device)
            gLoopback.device = nullptr;
         return gLoopback.closeDevice(device);
      }

      template <class F>
      F symbol(void* library, const char* name)
      {
         return reinterpret_cast<F>(::dlsym(library, name));
      }

      // Each replacement is handed out only once the real function behind it has been found;
      // otherwise the result is null, as for a symbol the library lacks. All other names go
      // straight to the library.
      void* loopbackLookup(void* library, const char* name)
      {
         if (std::strcmp(name, "alcOpenDevice") == 0)
         {
            gLoopback.open = symbol<LPALCLOOPBACKOPENDEVICESOFT>(library, "alcLoopbackOpenDeviceSOFT");
            gLoopback.render = symbol<LPALCRENDERSAMPLESSOFT>(library, "alcRenderSamplesSOFT");
            return gLoopback.open && gLoopback.render ? reinterpret_cast<void*>(&openLoopbackDevice) : nullptr;
         }
         if (std::strcmp(name, "alcCreateContext") == 0)
         {
            gLoopback.createContext = symbol<LPALCCREATECONTEXT>(library, name);
            return gLoopback.createContext ? reinterpret_cast<void*>(&createLoopbackContext) : nullptr;
         }
         if (std::strcmp(name, "alcCloseDevice") == 0)
         {
            gLoopback.closeDevice = symbol<LPALCCLOSEDEVICE>(library, name);
            return gLoopback.closeDevice ? reinterpret_cast<void*>(&closeLoopbackDevice) : nullptr;
         }
         return ::dlsym(library, name);
      }
   }

   // Only notes the rate and installs the lookup; the rate takes effect when the context is
   // created.
   void useLoopbackDevice(int rate)
   {
      gLoopback.rate = rate;
      setOpenALSymbolLookup(loopbackLookup);
   }

   // Playback moves on by exactly this many frames: 100 ms at 22050 Hz is 2205. Without an open
   // device the result is empty.
   std::vector<int16_t> renderLoopback(size_t frames)
   {
      std::vector<int16_t> out;
      if (!gLoopback.device)
         return out;
      std::vector<float> mixed(frames);
      gLoopback.render(gLoopback.device, mixed.data(), ALCsizei(frames));
      out.reserve(frames);
      // A float mix can go beyond 1, which would not fit 16 bits, so it is clamped before scaling.
      for (float v : mixed)
         out.push_back(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
      return out;
   }

   // Mono int16 is the layout that readRecordedWav and the measuring functions work with.
   void writeWaveConf(const std::string& confPath, const std::string& wavePath)
   {
      std::ostringstream conf;
      conf << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 22050\n"
           << "period_size = 512\nperiods = 2\n[wave]\nfile = " << wavePath << "\n";
      testutil::writeFile(confPath, conf.str());
   }

   // The process id is put into the path because /proc/self would mean the shell or env there, not
   // this test program. ALSOFT_DRIVERS is removed since it would override the driver named in the
   // configuration. The paths stand in single quotes and must not contain one. The call waits for
   // the child and is true only if it exits with 0; its output is left in child.log in workDir.
   bool runChildScenario(const std::string& scenario, const std::string& confPath, const std::string& workDir)
   {
      std::string command = "cd '" + workDir + "' && env -u ALSOFT_DRIVERS ALSOFT_CONF='" + confPath +
                            "' VELMIRA_AUDIO_CHILD='" + scenario +
                            "' /proc/" + std::to_string(::getpid()) +
                            "/exe --gtest_filter=AudioWaveChild.Run > child.log 2>&1";
      return std::system(command.c_str()) == 0;
   }

   // Empty in an ordinary run, which is how the fixture knows to use the loopback device.
   std::string childScenario()
   {
      const char* name = std::getenv("VELMIRA_AUDIO_CHILD");
      return name ? name : "";
   }
}
