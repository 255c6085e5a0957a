// Sound buffers: WAV chunk walking, Ogg decoding, the ".ogg" fall-back of a
// ".wav" name, and refusals of unplayable files.
#include "audioFixture.h"

#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "core/stringTable.h"
#include "fixtures/oggPages.h"
#include "fixtures/vorbisTone.h"

using audiotest::WavChunk;

namespace
{
   ALint bufferValue(U32 buffer, ALenum what)
   {
      ALint v = 0;
      gAL.alGetBufferi(buffer, what, &v);
      return v;
   }
}

TEST_F(AudioFixture, WavWithOddChunkAndSamplerChunkLoadsWhole)
{
   ASSERT_TRUE(startDriver());
   // 1 s mono 16-bit at 22050 Hz, with an odd-sized chunk and a 'smpl'
   // chunk (loop points) before the samples.
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 1.0, 22050, 1);
   std::string smpl(60 + 24, '\x01');
   testutil::writeFile("tone.wav", audiotest::wavOf(samples, 1, 22050,
                                                    {WavChunk{"LIST", "abc"}, WavChunk{"smpl", smpl}}));

   ResourceHandle handle = AudioBuffer::find("tone.wav");
   AudioBuffer* buffer = audioBufferOf(handle);
   ASSERT_NE(buffer, nullptr);
   U32 name = buffer->getALBuffer();
   ASSERT_NE(name, 0u);
   EXPECT_EQ(bufferValue(name, AL_SIZE), ALint(samples.size() * 2));
   EXPECT_EQ(bufferValue(name, AL_FREQUENCY), 22050);
   EXPECT_EQ(alxGetWaveLen(name), 1000u);
   EXPECT_EQ(contest::call({"alxGetWaveLen", "tone.wav"}), "1000");
   // Asked again: the same buffer, not decoded again.
   EXPECT_EQ(buffer->getALBuffer(), name);
}

TEST_F(AudioFixture, WavNameFallsBackToTheOggOfTheSameName)
{
   ASSERT_TRUE(startDriver());
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 0.5, 22050, 1);
   ASSERT_TRUE(audiotest::writeOgg("x.ogg", samples, 1, 22050));

   ResourceHandle handle = AudioBuffer::find("x.wav");
   AudioBuffer* buffer = audioBufferOf(handle);
   ASSERT_NE(buffer, nullptr);
   // (a name keeps the spelling the process's string table saw first)
   EXPECT_STRCASEEQ(buffer->getFileName(), "x.ogg");
   EXPECT_EQ(handle.getObject()->name, gStringTable->intern("x.ogg"));
   U32 name = buffer->getALBuffer();
   ASSERT_NE(name, 0u);
   EXPECT_EQ(bufferValue(name, AL_SIZE), ALint(samples.size() * 2));

   // And it plays through a description given the ".wav" name.
   SoundSettings settings;
   AUDIOHANDLE sound = alxCreateSource(&settings, "x.wav", nullptr, nullptr);
   ASSERT_NE(sound, 0u);
   EXPECT_EQ(alxPlay(sound), sound);
   EXPECT_TRUE(alxIsPlaying(sound));
}

TEST_F(AudioFixture, StereoOggDecodesToFramesTimesFourBytes)
{
   ASSERT_TRUE(startDriver());
   std::vector<int16_t> samples = audiotest::sineSamples(300.0, 0.75, 44100, 2);
   ASSERT_TRUE(audiotest::writeOgg("stereo.ogg", samples, 2, 44100));
   ResourceHandle handle = AudioBuffer::find("stereo.ogg");
   ASSERT_NE(audioBufferOf(handle), nullptr);
   U32 name = audioBufferOf(handle)->getALBuffer();
   ASSERT_NE(name, 0u);
   EXPECT_EQ(bufferValue(name, AL_SIZE), ALint(samples.size() / 2 * 4));
   EXPECT_EQ(bufferValue(name, AL_CHANNELS), 2);
   EXPECT_EQ(bufferValue(name, AL_FREQUENCY), 44100);
}

TEST_F(AudioFixture, ThreeChannelOggIsUploadedAsStereo)
{
   ASSERT_TRUE(startDriver());
   std::vector<int16_t> samples = audiotest::sineSamples(300.0, 0.25, 22050, 3);
   ASSERT_TRUE(audiotest::writeOgg("three.ogg", samples, 3, 22050));
   ResourceHandle handle = AudioBuffer::find("three.ogg");
   U32 name = audioBufferOf(handle)->getALBuffer();
   ASSERT_NE(name, 0u);
   EXPECT_EQ(bufferValue(name, AL_CHANNELS), 2);
   EXPECT_EQ(bufferValue(name, AL_SIZE), ALint(samples.size() / 3 * 4));
}

TEST_F(AudioFixture, UnplayableFilesGiveNoBuffer)
{
   ASSERT_TRUE(startDriver());
   std::string pcm(2000, '\0');
   struct Case
   {
      const char* name;
      std::string bytes;
      const char* message;   // console error expected, or null
   };
   std::string notRiff = audiotest::makeWav(1, 22050, 16, pcm);
   notRiff.replace(0, 4, "RIFX");
   std::string notWave = audiotest::makeWav(1, 22050, 16, pcm);
   notWave.replace(8, 4, "AVI ");
   std::string adpcm = audiotest::makeWav(1, 22050, 16, pcm);
   adpcm[20] = 2;   // format tag: not PCM
   std::string truncatedHeader = audiotest::makeWav(1, 22050, 16, pcm).substr(0, 30);
   const Case cases[] = {
      {"riff.wav", notRiff, "not a RIFF WAVE file"},
      {"wave.wav", notWave, "not a RIFF WAVE file"},
      {"bits24.wav", audiotest::makeWav(1, 22050, 24, std::string(3000, '\0')), "24-bit samples are not supported"},
      {"six.wav", audiotest::makeWav(6, 22050, 16, std::string(2400, '\0')), "6 channels are not supported"},
      {"adpcm.wav", adpcm, nullptr},
      {"short.wav", truncatedHeader, nullptr},
      {"empty.wav", std::string(), "not a RIFF WAVE file"},
      {"broken.ogg", std::string("OggS not really an ogg file"), nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      testutil::writeFile(c.name, c.bytes);
      restest::ConsoleCapture capture;
      ResourceHandle handle = AudioBuffer::find(c.name);
      ASSERT_NE(audioBufferOf(handle), nullptr);
      EXPECT_EQ(audioBufferOf(handle)->getALBuffer(), 0u);
      if (c.message)
      {
         EXPECT_TRUE(capture.contains(c.message)) << capture.all();
      }
      SoundSettings settings;
      EXPECT_EQ(alxCreateSource(&settings, c.name, nullptr, nullptr), 0u);
   }
}

TEST_F(AudioFixture, WavDataSizeIsBoundedByTheFile)
{
   ASSERT_TRUE(startDriver());
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 0.1, 22050, 1);
   std::string wav = audiotest::wavOf(samples, 1, 22050);
   // Claim far more data than the file holds.
   size_t dataSizeAt = wav.size() - samples.size() * 2 - 4;
   wav[dataSizeAt + 3] = '\x7f';
   testutil::writeFile("liar.wav", wav);
   ResourceHandle handle = AudioBuffer::find("liar.wav");
   U32 name = audioBufferOf(handle)->getALBuffer();
   ASSERT_NE(name, 0u);
   EXPECT_EQ(bufferValue(name, AL_SIZE), ALint(samples.size() * 2));
}

TEST_F(AudioFixture, MissingSoundFileGivesAnEmptyHandle)
{
   ASSERT_TRUE(startDriver());
   EXPECT_FALSE(AudioBuffer::find("nothing.wav"));
   EXPECT_FALSE(AudioBuffer::find("nothing.ogg"));
   EXPECT_EQ(contest::call({"alxGetWaveLen", "nothing.wav"}), "0");
   SoundSettings settings;
   EXPECT_EQ(alxCreateSource(&settings, "nothing.wav", nullptr, nullptr), 0u);
}

TEST_F(AudioFixture, OggTooLongForAWholeBufferPlaysAsAStream)
{
   ASSERT_TRUE(startDriver());
   ASSERT_EQ(AudioBuffer::maxOggBytes(), AudioBuffer::DefaultMaxOggBytes);
   // Half a second of 22050 Hz mono is 22,050 bytes of samples; with the
   // whole-file limit at 20,000 bytes it is too long for a buffer.
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 0.5, 22050, 1);
   ASSERT_TRUE(audiotest::writeOgg("long.ogg", samples, 1, 22050));
   Con::writeIntVariable("$pref::Audio::maxBufferBytes", 20000);
   EXPECT_EQ(AudioBuffer::maxOggBytes(), 20000u);

   restest::ConsoleCapture capture;
   ResourceHandle handle = AudioBuffer::find("long.ogg");
   ASSERT_NE(audioBufferOf(handle), nullptr);
   EXPECT_EQ(audioBufferOf(handle)->getALBuffer(), 0u);
   EXPECT_TRUE(capture.contains("AudioBuffer::readOgg - \"long.ogg\" decodes to 22050 bytes, more than the 20000 "
                                "a whole-file sound buffer holds; it plays as a stream."))
      << capture.all();

   // A sound made of it plays from the file as a stream, through its
   // ".wav" name too.
   for (const char* name : {"long.ogg", "long.wav"})
   {
      SoundSettings settings;
      AUDIOHANDLE sound = alxCreateSource(&settings, name, nullptr, nullptr);
      ASSERT_NE(sound, 0u) << name;
      EXPECT_NE(sound & AUDIOHANDLE_STREAMING_BIT, 0u) << name;
      EXPECT_EQ(alxPlay(sound), sound);
      EXPECT_TRUE(alxIsPlaying(sound));
      alxStop(sound);
   }
   Con::writeVariable("$pref::Audio::maxBufferBytes", "");
}

// A chained sound is links one after another, each with the headers and
// setup the reader reads and keeps when it opens the file: every link's are
// charged to the file's budget, so a sound of a few links plays, whole or
// as a stream, and one of thousands is refused before they are read.
TEST_F(AudioFixture, EveryLinkOfAChainedOggIsChargedToItsBudget)
{
   ASSERT_TRUE(startDriver());
   const std::string link = vorbistone::encode(1, 22050, 0.1, 0.5, 0.05, 7);
   testutil::writeFile("one.ogg", link);
   testutil::writeFile("few.ogg", oggpages::chained(link, 20, 100));
   testutil::writeFile("many.ogg", oggpages::chained(link, 2000, 100));

   ResourceHandle one = AudioBuffer::find("one.ogg");
   ResourceHandle few = AudioBuffer::find("few.ogg");
   ASSERT_NE(audioBufferOf(one), nullptr);
   ASSERT_NE(audioBufferOf(few), nullptr);
   const U32 oneName = audioBufferOf(one)->getALBuffer(), fewName = audioBufferOf(few)->getALBuffer();
   ASSERT_NE(oneName, 0u);
   ASSERT_NE(fewName, 0u);
   EXPECT_GE(bufferValue(fewName, AL_SIZE), 19 * bufferValue(oneName, AL_SIZE));

   for (bool stream : {false, true})
   {
      restest::ConsoleCapture capture;
      if (stream)
      {
         SoundSettings settings;
         settings.isStreaming = true;
         const AUDIOHANDLE sound = alxCreateSource(&settings, "many.ogg", nullptr, nullptr);
         alxPlay(sound);
         EXPECT_FALSE(alxIsPlaying(sound));
      }
      else
      {
         ResourceHandle many = AudioBuffer::find("many.ogg");
         ASSERT_NE(audioBufferOf(many), nullptr);
         EXPECT_EQ(audioBufferOf(many)->getALBuffer(), 0u);
      }
      EXPECT_TRUE(capture.contains("FileBudget - 'many.ogg' is refused: the headers and setup of its links"))
         << stream << "\n"
         << capture.all();
   }
}

