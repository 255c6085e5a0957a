// Glyph strips and text objects from files. An even first byte: the rest is
// a PNG strip imported into both mips of a font datablock, whose glyphs are
// then measured and laid out. An odd first byte: the rest is a text
// object's stream (the scene object's part, then "2DTX" with the font's name
// and the text).
#include "fuzzHarness.h"

#include "K2D/k2dFontDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dTextObject.h"
#include "core/memStream.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "unit/platform/fontTestUtil.h"

namespace
{
   k2dSceneGraph* textStripGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }

   // The font every input uses; fresh fonts each input would rasterise
   // again, so imports land in the one datablock's fonts.
   k2dFontDatablock* font()
   {
      static k2dFontDatablock* block = nullptr;
      static bool tried = false;
      if (!tried)
      {
         tried = true;
         // The DejaVu faces, whatever the machine's own font settings.
         fonttest::pinDejaVu();
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Con::evalString("datablock k2dFontDatablock(FuzzFont) { faceName = \"DejaVu Sans\"; minSize = 10; "
                         "maxSize = 20; };");
         block = dynamic_cast<k2dFontDatablock*>(Sim::findObject("FuzzFont"));
      }
      return block;
   }

   void runStrip(const uint8_t* data, size_t size)
   {
      k2dFontDatablock* block = font();
      if (!block)
         return;
      const UTF16 hello[] = {'H', 'E', 'L', 'L', 'O', 9, 0};
      for (S32 i = 0; i < block->getMipMapCount(); i++)
         if (GFont* f = block->getFont(i))
            for (const UTF16* c = hello; *c; c++)
               f->lookupGlyph(*c);
      char path[1024];
      for (U32 i = 0; i < U32(block->getMipMapCount()); i++)
         if (block->stripPath(path, "strips", i))
            fuzz::writeFile(path, data, size);
      block->importStrip("strips");
      block->getTextWidth(hello, 10.0f);
      for (U32 i = 0; i < U32(block->getMipMapCount()); i++)
         if (block->stripPath(path, "strips", i))
            gResourceManager->forget(path);
   }

   void runStream(k2dSceneGraph* graph, const uint8_t* data, size_t size)
   {
      font();
      k2dTextObject* text = V_NEW k2dTextObject;
      if (!text->addToSim())
         return;
      graph->addToScene(text);
      std::vector<U8> copy(data, data + size);
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      Vector<k2dSceneObject*> references;
      text->loadStream(stream, graph, references, false);
      text->setText(text->getText(), 4.0f);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startTextures();
   k2dSceneGraph* graph = textStripGraph();
   if (!graph || size == 0)
      return 0;
   if (data[0] % 2 == 0)
      runStrip(data + 1, size - 1);
   else
      runStream(graph, data + 1, size - 1);
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startTextures();
   k2dSceneGraph* graph = textStripGraph();
   k2dFontDatablock* block = font();
   if (!graph || !block)
      return;
   // A strip of the font's own glyphs.
   const UTF16 hello[] = {'H', 'E', 'L', 'O', 0};
   block->exportStrip("seedstrips", hello);
   char path[1024];
   if (block->stripPath(path, "seedstrips", 0))
      seeds.add("strip.png", std::string("\x00", 1) + fuzz::readFile(path));
   // A text object's stream.
   k2dTextObject* text = V_NEW k2dTextObject;
   if (text->addToSim())
   {
      graph->addToScene(text);
      text->setFont("FuzzFont");
      text->setText("Score: 10", 0.0f);
      std::vector<U8> buffer(1 << 16);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (text->saveStream(out, 7, 1))
         seeds.add("text.k2o", std::string("\x01", 1) +
                                  std::string(reinterpret_cast<const char*>(buffer.data()), out.tell()));
   }
   graph->clearScene(true);
   graph->processSafeDeletes(true);
}
