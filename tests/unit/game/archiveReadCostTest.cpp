// Every reader of the game's files, from each place a file may lie: on disk,
// a stored entry of a mod's archive and a deflated one. Reading a file from
// an archive costs about what reading it from disk costs, and both grow with
// what the file holds, not faster: each reader loads a file and one of four
// times the content from the three places, and the cost of each load is the
// bytes read from the system plus the bytes inflated, as counted by the
// file and entry streams.
#include "unit/gui/controls/controlsFixture.h"
#include "unit/audio/audioTestUtil.h"
#include "unit/core/resourceFixture.h"
#include "unit/qgl/imageFixtures.h"
#include "unit/ts/shapeBuilder.h"
#include "fixtures/fontCacheFile.h"
#include "fixtures/theoraFixture.h"
#include "fixtures/vorbisTone.h"

#include "audio/audioBuffer.h"
#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/fileio.h"
#include "core/zipSubStream.h"
#include "qgl/gOldFont.h"
#include "qgl/theoraTexture.h"
#include "ts/tsShape.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using imagefix::Bytes;

namespace
{
   // The places a file lies, as folders of the game ("stored" and
   // "deflated" are archives seen as folders).
   const char* const kPlaces[] = {"disk", "stored", "deflated"};

   // Both counters are running totals, so a single value says nothing about one file. The test
   // takes a value right before a load and subtracts it from the one right after.
   U64 fileReadCost()
   {
      return File::bytesRead() + ZipSubRStream::bytesInflated();
   }

   // Turns bytes into the type that put takes. Building from a range keeps zero bytes, which the
   // binary formats below are full of; building from a character pointer would stop at the first.
   std::string text(const Bytes& bytes)
   {
      return std::string(bytes.begin(), bytes.end());
   }

   // Noise that compresses about as a picture does.
   U8 noise(U32 x, U32 y)
   {
      // Unsigned arithmetic wraps, so large coordinates are fine, and the same x and y give the
      // same value on every run.
      U32 v = x * 73856093u ^ y * 19349663u;
      v ^= v >> 13;
      // The shift keeps the top 5 bits, 0 to 31, and the factor 8 spreads them to 0 to 248 in 32
      // levels. With v = 1 the product shifted by 27 is 19, so the result is 152.
      return U8((v * 2654435761u) >> 27) * 8;
   }

   // A mesh of quads in a row.
   shapebuild::Mesh quads(int count)
   {
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      shapebuild::Mesh m;
      for (int q = 0; q < count; q++)
      {
         // Each quad gets four vertices of its own, none shared with its neighbour, so the data
         // grows strictly with count. Positions and normals take three floats a vertex, texture
         // coordinates two.
         for (const auto& c : corners)
         {
            m.verts.insert(m.verts.end(), {float(q) + c[0], c[1], 0});
            m.tverts.insert(m.tverts.end(), {c[0], c[1]});
            m.normals.insert(m.normals.end(), {0, 0, 1});
         }
         // First vertex of this quad. Quad 1 starts at 4 and adds the two triangles 4, 5, 6 and 4,
         // 6, 7.
         const int base = q * 4;
         m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      }
      // A single primitive covers all indices, six to a quad; 200 quads give 1200 indices and 800
      // vertices.
      m.prims = {{0, count * 6, 0}};
      m.vertsPerFrame = count * 4;
      return m;
   }

   // Supplies the engine set-up, the script helper and the list of readers. Several readers hold
   // lambdas that captured this fixture, so the list must not outlive it.
   class ArchiveReadCost : public ctltest::ControlsTest
   {
   protected:
      // One reader: the file it reads, how a file of `scale` times the
      // content is made (its bytes, or written at the path by the engine),
      // and how the game loads it (true when it loaded).
      struct Reader
      {
         // Used as the label in failure messages and in the printed table.
         std::string what;
         // Has to be unique in the list, because all files of one scale share a folder and a
         // second one of the same name would replace the first.
         std::string file;
         // Returns nothing so that ASSERT macros can be used inside. Such a failure leaves only
         // the lambda, so the caller has to ask HasFatalFailure afterwards.
         std::function<void(int scale, const std::string& path)> make;
         std::function<bool(const std::string& path)> load;
      };

      void SetUp() override
      {
         ControlsTest::SetUp();
         // A skip or fatal failure in the base set-up returns only from that function. Without
         // this check the lines below would go on with an engine that isn't ready.
         if (IsSkipped() || HasFatalFailure())
            return;
         // The old font, shape and chunk file readers go through these types, so they are
         // registered before any file is made or loaded.
         GOldFont::registerResourceType();
         registerShapeResourceType();
         SimChunk::initChunkMappings();
         // The cells of the tile layers' static tiles.
         ctltest::writePng("game/tiles.png", 32, 8, [](U32 x, U32) { return ColorI(U8(x * 8), 0, 0, 255); });
         // The picture is 32 by 8, so cells of 8 by 8 give four frames, 0 to 3. The tile layer
         // maker relies on that when it picks a frame with % 4.
         Con::evalString("datablock k2dImageMapDatablock(ArchiveCostTiles) { imageName = \"game/tiles.png\"; "
                         "imageMode = CELL; cellWidth = 8; cellHeight = 8; };");
      }

      static void put(const std::string& path, const std::string& bytes) { testutil::writeFile(path, bytes); }

      // Runs script as the body of a function (its locals need a frame).
      bool eval(const std::string& script)
      {
         // The function is defined anew on each call under the same name, so the script must be a
         // whole body with its own return.
         const std::string body = "function archiveCostStep() { " + script + " } return archiveCostStep();";
         // Only the exact text 1 counts as success. A script that returns nothing, 0 or an object
         // id is taken as failed, which is why the scripts below end in a comparison or a flag.
         return std::string(Con::evalString(body.c_str())) == "1";
      }

      std::vector<Reader> readers();
   };

   // Builds the helpers shared by several formats, then the table. The helpers and entries capture
   // one another by value, because the returned functions run long after this function's locals
   // are gone; a capture by reference would dangle.
   std::vector<ArchiveReadCost::Reader> ArchiveReadCost::readers()
   {
      // Asks for the kind of resource outright and frees the instance at once, as it belongs to
      // the caller. Null means the load failed, and deleting null does nothing.
      auto bitmap = [](const std::string& path) {
         ResourceInstance* instance = gResourceManager->createInstance(path.c_str(), ResourceKind::Bitmap);
         delete instance;
         return instance != nullptr;
      };
      // Twice the side gives four times the pixels: 128 * 128 is 16384 and 256 * 256 is 65536. It
      // tells only scale 1 from the rest, so it is right for the scales 1 and 4 that the test
      // uses.
      auto side = [](int scale) { return U32(128 * (scale == 1 ? 1 : 2)); };
      // Rows lie tightly packed. At 3 bytes a pixel the small picture takes 49152 bytes and the
      // large one 196608.
      auto pixels = [side](int scale, U32 bytesPerPixel) {
         const U32 w = side(scale);
         Bytes rows(size_t(w) * w * bytesPerPixel);
         for (U32 y = 0; y < w; y++)
            for (U32 x = 0; x < w * bytesPerPixel; x++)
               rows[size_t(y) * w * bytesPerPixel + x] = noise(x, y);
         return rows;
      };
      // Makes a level by letting the engine save it. The snippet is repeated 100 or 400 times and
      // has to add its object to %g; it may use the loop counter %i.
      auto levelOf = [this](const std::string& objects) {
         return [this, objects](int scale, const std::string& path) {
            ASSERT_TRUE(eval("%g = new k2dSceneGraph(); for (%i = 0; %i < " + std::to_string(100 * scale) +
                             "; %i++) { " + objects + " } %ok = %g.saveScene(\"" + path +
                             "\"); %g.delete(); return %ok;"));
         };
      };
      // An empty scene would also load cheaply, so more than one object must have arrived. The
      // result is kept in %ok because the scene is deleted before the return.
      auto loadLevel = [this](const std::string& path) {
         return eval("%g = new k2dSceneGraph(); %ok = %g.loadScene(\"" + path +
                     "\") && %g.getSceneObjectCount() > 1; %g.delete(); return %ok;");
      };
      // Finding the resource isn't enough to count as loaded: the buffer must also give a nonzero
      // OpenAL name.
      auto sound = [](const std::string& path) {
         ResourceHandle handle = AudioBuffer::find(path.c_str());
         return audioBufferOf(handle) && audioBufferOf(handle)->getALBuffer() != 0;
      };
      // Starts the file as a stream with no description or environment. Whether it plays is asked
      // before the stop, since afterwards the answer would be lost. Nothing here waits for the
      // sound to run to its end.
      auto stream = [](const std::string& path) {
         SoundSettings settings;
         settings.isStreaming = true;
         const AUDIOHANDLE sound = alxCreateSource(&settings, path.c_str(), nullptr, nullptr);
         alxPlay(sound);
         const bool playing = alxIsPlaying(sound);
         alxStop(sound);
         return playing;
      };
      return {
         {"PNG picture", "pic.png",
          [side](int scale, const std::string& path) {
             GBitmap picture(side(scale), side(scale), false, GBitmap::RGB);
             // Runs over bytes, three to a pixel, so the three channels of a pixel get different
             // noise.
             for (U32 y = 0; y < picture.height; y++)
                for (U32 x = 0; x < picture.width * 3; x++)
                   picture.getMipAddress(0)[size_t(y) * picture.width * 3 + x] = noise(x, y);
             FileStream out;
             ASSERT_TRUE(out.openPath(path.c_str(), File::Write));
             ASSERT_TRUE(picture.savePng(out));
          },
          bitmap},
         {"JPEG picture", "pic.jpg",
          [side](int scale, const std::string& path) {
             const U32 w = side(scale);
             // Capturing by reference is fine for this inner callback, unlike for the entries
             // themselves, because writeJpeg has used it by the time it returns the bytes.
             put(path, text(imagefix::writeJpeg(w, w, {}, [&](U8* row, U32 y) {
                    for (U32 x = 0; x < w * 3; x++)
                       row[x] = noise(x, y);
                 })));
          },
          bitmap},
         {"GIF picture", "pic.gif",
          [side](int scale, const std::string& path) {
             imagefix::GifImage gif;
             gif.screenW = gif.w = gif.screenH = gif.h = int(side(scale));
             gif.left = gif.top = 0;
             for (int y = 0; y < gif.h; y++)
                for (int x = 0; x < gif.w; x++)
                   gif.indices.push_back(GifPixelType(noise(U32(x), U32(y)) % 4));
             put(path, text(imagefix::writeGif(gif)));
          },
          bitmap},
         {"BMP picture", "pic.bmp",
          [side, pixels](int scale, const std::string& path) {
             put(path, text(imagefix::writeBmp(S32(side(scale)), S32(side(scale)), 24, pixels(scale, 3))));
          },
          bitmap},
         {"BM8 picture", "pic.bm8",
          [side, pixels](int scale, const std::string& path) {
             put(path, text(imagefix::writeBm8(side(scale), side(scale), pixels(scale, 1), 0)));
          },
          bitmap},
         {"DBM picture", "pic.dbm",
          [side, pixels](int scale, const std::string& path) {
             const U32 w = side(scale);
             Bytes out;
             // The file is put together word by word in the order its reader expects: three words,
             // the texels, three more words and one zero word for each of MaxLevels. The third
             // word, w * w, equals the texel byte count since there is one byte per pixel.
             for (U32 v : {1u, U32(GBitmap::Alpha), w * w})
                imagefix::put32(out, v);
             const Bytes texels = pixels(scale, 1);
             out.insert(out.end(), texels.begin(), texels.end());
             for (U32 v : {w, w, 1u})
                imagefix::put32(out, v);
             for (U32 i = 0; i < GBitmap::MaxLevels; i++)
                imagefix::put32(out, 0);
             put(path, text(out));
          },
          bitmap},
         {"font cache", "font.uft",
          [](int scale, const std::string& path) {
             // Only the second argument follows the scale, going from 2 to 8.
             put(path, fontcache::write(fontcache::glyphASheet(62, U32(2 * scale), 248)));
          },
          [](const std::string& path) {
             ResourceInstance* font = gResourceManager->createInstance(path.c_str(), ResourceKind::Font);
             delete font;
             return font != nullptr;
          }},
         {"old font", "old.gft",
          [](int scale, const std::string& path) {
             // 4 or 16 sheets. This is the part that grows; the tables around the sheets keep
             // their size.
             const U32 sheets = U32(4 * scale);
             Bytes out;
             for (U32 v : {GOldFont::FileVersion, 16u, 12u, 256u})
                imagefix::put32(out, v);
             // Both branches write 9 bytes, so the 256 records take 2304 bytes at either scale.
             // The first records lead with a sheet number and the others with 0xFFFF.
             for (U32 i = 0; i < 256; i++)
                if (i < sheets)
                   out.insert(out.end(), {U8(i), 0, 0, 0, 8, 8, 0, 8, 9});
                else
                   out.insert(out.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 9});
             imagefix::put32(out, sheets);
             // The PNG comes in two pieces, built once and appended for every sheet, so all sheets
             // hold the same picture.
             const Bytes sheet = imagefix::pngStart(256, 256, 0);
             const Bytes end = imagefix::pngBlankGreyEnd(256, 256);
             for (U32 i = 0; i < sheets; i++)
             {
                out.insert(out.end(), sheet.begin(), sheet.end());
                out.insert(out.end(), end.begin(), end.end());
             }
             for (U32 i = 0; i < 256; i++)
                out.insert(out.end(), {U8(i), 0});
             put(path, text(out));
          },
          [](const std::string& path) {
             ResourceInstance* font = gResourceManager->createInstance(path.c_str(), ResourceKind::OldFont);
             delete font;
             return font != nullptr;
          }},
         {"WAV sound", "snd.wav",
          [](int scale, const std::string& path) {
             put(path, audiotest::wavOf(audiotest::sineSamples(440.0, 0.25 * scale, 22050, 1), 1, 22050));
          },
          sound},
         {"Ogg sound", "snd.ogg",
          [](int scale, const std::string& path) { put(path, vorbistone::encode(1, 22050, 0.5 * scale, 0.5, 0.05, 7)); },
          sound},
         {"WAV sound stream", "stream.wav",
          [](int scale, const std::string& path) {
             // The same content as the WAV sound, under another file name so that the two readers
             // don't share a file.
             put(path, audiotest::wavOf(audiotest::sineSamples(440.0, 0.25 * scale, 22050, 1), 1, 22050));
          },
          stream},
         {"Ogg sound stream", "stream.ogg",
          [](int scale, const std::string& path) { put(path, vorbistone::encode(1, 22050, 0.5 * scale, 0.5, 0.05, 7)); },
          stream},
         {"video", "video.ogv",
          [](int scale, const std::string& path) {
             theorafixture::VideoSpec spec;
             spec.fpsNumerator = 40;
             // 8 or 32 frames, few enough to be played to the end in the loader below.
             for (int i = 0; i < 8 * scale; i++)
                spec.frames.push_back({U8(noise(U32(i), 1)), U8(noise(U32(i), 2)), U8(noise(U32(i), 3))});
             put(path, theorafixture::encode(spec));
          },
          [](const std::string& path) {
             TheoraTexture video;
             if (!video.setFile(path.c_str(), true))
                return false;
             const auto start = std::chrono::steady_clock::now();
             // Plays the video through, so that the cost covers the file and not just its start.
             // The steady clock and the ten second limit end the loop even if playback stalls, and
             // the 5 ms pauses give it time to move on.
             while (video.isPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
             {
                video.refreshTexture();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             // A video that opens but stops without a single converted frame counts as not loaded.
             return video.getFramesConverted() > 0;
          }},
         {"3D shape", "shape.qts",
          [](int scale, const std::string& path) {
             shapebuild::Builder b({-1}, {{0, 0, 0}});
             // One mesh of 200 or 800 quads, that is 800 or 3200 vertices.
             b.object("strip", 0, {quads(200 * scale)});
             b.detail("detail64", 0, 0, 64);
             put(path, shapegen::writeBuffered(b.s, 24));
          },
          [](const std::string& path) {
             ResourceInstance* shape = gResourceManager->createInstance(path.c_str(), ResourceKind::Shape);
             delete shape;
             return shape != nullptr;
          }},
         {"level", "level.scn",
          levelOf("%o = new k2dSceneObject(); %o.setPosition(%i % 10, %i / 10); %g.addToScene(%o);"), loadLevel},
         {"paths", "paths.scn",
          levelOf("%o = new k2dPath(); %g.addToScene(%o); for (%n = 0; %n < 4; %n++) %o.addNode(%n SPC %i);"),
          loadLevel},
         {"tile map", "map.map",
          [this](int scale, const std::string& path) {
             // The number of layers grows, 50 or 200, while each stays at 4 by 4 tiles, so this
             // measures the cost per layer. The tile layer entry measures the cost per tile.
             ASSERT_TRUE(eval("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); for (%i = 0; %i < " +
                              std::to_string(50 * scale) + "; %i++) %m.createTileLayer(4, 4, 8, 8); %ok = %m.saveTileMap(\"" +
                              path + "\"); %g.delete(); return %ok;"));
          },
          [this](const std::string& path) {
             return eval("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); %ok = %m.loadTileMap(\"" +
                         path + "\") && %m.getTileLayerCount() > 1; %g.delete(); return %ok;");
          }},
         {"tile layer", "layer.lyr",
          [this](int scale, const std::string& path) {
             // 16 columns by 16 or 64 rows, 256 or 1024 tiles. createTileLayer returns several
             // words, of which the first is the layer. Each tile is set, its frame running through
             // the four cells of ArchiveCostTiles.
             ASSERT_TRUE(eval("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); %l = getWord("
                              "%m.createTileLayer(16, " + std::to_string(16 * scale) + ", 8, 8), 0); for (%y = 0; %y < " +
                              std::to_string(16 * scale) + "; %y++) for (%x = 0; %x < 16; %x++) %l.setStaticTile(%x SPC %y, "
                              "ArchiveCostTiles, (%x + %y) % 4); %ok = %l.saveTileLayer(\"" + path + "\"); %g.delete(); "
                              "return %ok;"));
          },
          [this](const std::string& path) {
             // Loads into a layer of 1 by 1, so a tile count above 1 can only have come from the
             // file.
             return eval("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); %l = getWord("
                         "%m.createTileLayer(1, 1, 8, 8), 0); %ok = %l.loadTileLayer(\"" + path + "\") && "
                         "%l.getTileCountX() * %l.getTileCountY() > 1; %g.delete(); return %ok;");
          }},
         {"particle effect", "effect.eff",
          [this](int scale, const std::string& path) {
             ASSERT_TRUE(eval("%g = new k2dSceneGraph(); %e = new k2dParticleEffect(); %g.addToScene(%e); for (%i = 0; %i < " +
                              std::to_string(4 * scale) + "; %i++) %e.addEmitter(); %ok = %e.saveEffect(\"" + path +
                              "\"); %g.delete(); return %ok;"));
          },
          [this](const std::string& path) {
             // The effect is new and the maker saved at least 4 emitters, so more than one here
             // shows that the file was read.
             return eval("%g = new k2dSceneGraph(); %e = new k2dParticleEffect(); %g.addToScene(%e); %ok = "
                         "%e.loadEffect(\"" + path + "\") && %e.getEmitterCount() > 1; %g.delete(); return %ok;");
          }},
         {"compiled script", "code.cs.dso",
          [this](int scale, const std::string& path) {
             std::string script;
             for (int i = 0; i < 200 * scale; i++)
                script += "function costFn" + std::to_string(i) + "(%a) { return %a + " + std::to_string(i) + "; }\n";
             // Drops the 4 characters of .dso: gen/1/code.cs.dso becomes gen/1/code.cs, and
             // compiling that writes the file the test wants.
             const std::string source = path.substr(0, path.size() - 4);
             put(source, script);
             ASSERT_TRUE(eval("return compile(\"" + source + "\");"));
             // Whatever lies in the folder is copied and archived later. With the source gone,
             // exec has only the compiled file to run, and that is the reader being measured.
             std::remove(source.c_str());
          },
          [this](const std::string& path) {
             // exec is given the name of the source, although only the compiled file exists.
             return eval("return exec(\"" + path.substr(0, path.size() - 4) + "\");");
          }},
         {"GUI file", "screen.gui",
          [](int scale, const std::string& path) {
             std::string gui = "new GuiControl(CostScreen) {\n";
             for (int i = 0; i < 100 * scale; i++)
                gui += "   new GuiTextCtrl() { position = \"" + std::to_string(i) + " 0\"; extent = \"40 20\"; text = \"t" +
                       std::to_string(i) + "\"; };\n";
             put(path, gui + "};\n");
          },
          [this](const std::string& path) {
             // The screen is deleted after each load. Left alive, it would still answer to
             // CostScreen and could make a later failed load look good.
             return eval("%ok = exec(\"" + path + "\") && CostScreen.getCount() > 1; CostScreen.delete(); return %ok;");
          }},
         {"language table", "lang.lng",
          [](int scale, const std::string& path) {
             std::string out;
             for (int i = 0; i < 500 * scale; i++)
             {
                // The length is stored in a single byte. The longest text, string number 1999, has
                // 18 characters and fits easily.
                const std::string s = "string number " + std::to_string(i);
                out += char(U8(s.size())) + s;
             }
             put(path, out);
          },
          [this](const std::string& path) {
             // addLanguage gives an index, where 0 is a valid first language, so the test is for 0
             // or more and not for true.
             return eval("%t = new LangTable(); %ok = %t.addLanguage(\"" + path + "\") >= 0; %t.delete(); return %ok;");
          }},
         {"chunk file", "data.chunk",
          [](int scale, const std::string& path) {
             const U32 count = U32(200 * scale);
             Bytes out;
             imagefix::put32(out, ChunkFile::Magic);
             imagefix::put32(out, ChunkFile::FileVersion);
             // Writes one chunk header into a scratch buffer first, because its length has to
             // stand in front of it as a byte. The buffer starts zeroed, so bits left over in the
             // last byte are 0.
             auto header = [&](U32 children) {
                U8 bits[64] = {};
                BitStream s(bits, sizeof(bits));
                ChunkFile::writeVarInt(s, 1);
                ChunkFile::writeVarInt(s, 0);
                s.writePString("SCHK", 4);
                ChunkFile::writeVarInt(s, children);
                s.writeU32(0);
                out.push_back(U8(s.tell()));
                out.insert(out.end(), bits, bits + s.tell());
             };
             // The first chunk claims all the others as its children, 199 or 799 of them, and
             // these have none. The count must match the headers that follow.
             header(count - 1);
             for (U32 i = 1; i < count; i++)
                header(0);
             put(path, text(out));
          },
          [this](const std::string& path) {
             // Doesn't use eval, which would reduce the returned object id to true or false; the
             // id is needed to delete the loaded object again.
             const std::string id = Con::evalString(("return loadChunkFile(\"" + path + "\");").c_str());
             const bool ok = std::atoi(id.c_str()) > 0;
             if (ok)
                Con::evalString((id + ".delete();").c_str());
             return ok;
          }},
      };
   }
}

// Works in three phases: make the files outside the game folder, lay them in the three places,
// then measure. Everything is in place before the first load, so no writing falls within a
// measured span.
TEST_F(ArchiveReadCost, EveryReaderReadsAnArchivedFileAtTheCostOfTheFileOnDisk)
{
   std::vector<Reader> list = readers();
   // Each file at one and four times the content, made on disk, then laid
   // in the game's folder, a stored archive and a deflated one.
   for (const Reader& r : list)
      for (int scale : {1, 4})
      {
         const std::string path = "gen/" + std::to_string(scale) + "/" + r.file;
         Platform::makeDirectories(path.c_str());
         r.make(scale, path);
         // Stops the whole test and names the reader, since the packing and all later loads
         // presume that each file exists.
         ASSERT_FALSE(HasFatalFailure()) << r.what;
      }
   // Inside an archive an entry is named by scale and file, such as 4/pic.png, so that it turns up
   // as game/stored/4/pic.png, in step with the copy in game/disk.
   ASSERT_TRUE(restest::runPython(R"PY(
import os, shutil, zipfile
stored = zipfile.ZipFile('game/stored.zip', 'w', zipfile.ZIP_STORED)
deflated = zipfile.ZipFile('game/deflated.zip', 'w', zipfile.ZIP_DEFLATED)
for scale in os.listdir('gen'):
    for name in os.listdir('gen/' + scale):
        source = 'gen/%s/%s' % (scale, name)
        os.makedirs('game/disk/' + scale, exist_ok=True)
        shutil.copy(source, 'game/disk/%s/%s' % (scale, name))
        stored.write(source, '%s/%s' % (scale, name))
        deflated.write(source, '%s/%s' % (scale, name))
)PY")) << testutil::readFile("make_fixture.log");
   // Comes after the packing, so that the archives are there when the manager takes up the folder.
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   std::printf("%-20s %6s %12s %12s %12s\n", "reader", "scale", "disk", "stored", "deflated");
   for (const Reader& r : list)
   {
      // First index the scale, 1 or 4, second the place in the order of kPlaces, so column 0 is
      // the disk cost that the others are held against.
      U64 cost[2][3] = {};
      for (int s = 0; s < 2; s++)
      {
         const int scale = s == 0 ? 1 : 4;
         for (int p = 0; p < 3; p++)
         {
            const std::string path = std::string("game/") + kPlaces[p] + "/" + std::to_string(scale) + "/" + r.file;
            const U64 before = fileReadCost();
            // A load that gives up early would cost almost nothing and meet both limits below, so
            // its success is checked as well. As this is an EXPECT, the remaining places and
            // readers are still measured.
            EXPECT_TRUE(r.load(path)) << r.what << " from " << path;
            cost[s][p] = fileReadCost() - before;
         }
         std::printf("%-20s %5dx %12llu %12llu %12llu\n", r.what.c_str(), scale, (unsigned long long)cost[s][0],
                     (unsigned long long)cost[s][1], (unsigned long long)cost[s][2]);
      }
      // From an archive about what from disk (a deflated entry reads its
      // compressed bytes and inflates them), and four times the content
      // about four times the cost wherever the file lies.
      const U64 slack = 64 * 1024;
      // Starts at 1, as the disk is the yardstick. A file that costs 100000 bytes from disk may
      // cost up to 365536 from an archive. The slack keeps small files, where fixed costs weigh
      // most, from failing.
      for (int s = 0; s < 2; s++)
         for (int p = 1; p < 3; p++)
            EXPECT_LE(cost[s][p], 3 * cost[s][0] + slack) << r.what << " from " << kPlaces[p] << " at " << (s ? 4 : 1)
                                                          << "x";
      // Four times the content should cost about four times as much, and 6 leaves some room. A
      // reader whose cost grew with the square would need 16 times as much, which passes only if
      // the small file cost no more than 6553 bytes.
      for (int p = 0; p < 3; p++)
         EXPECT_LE(cost[1][p], 6 * cost[0][p] + slack) << r.what << " from " << kPlaces[p];
   }
}
