#include "gui/shiny/guiTickCtrl.h"

#include "console/console.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiTickCtrl);

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3,
              "( [tick = true] ) - This will set this object to either be processing ticks or not")
{
   object->setTicking(argc > 2 ? strToBool(argv[2]) : true);
}
