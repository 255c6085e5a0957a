/*
 * Gives scripts the switch for ticking: setProcessTicks turns it on when called without an
 * argument and otherwise follows the boolean given.
 */
#include "gui/shiny/guiTickCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiTickCtrl);

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3,
              "( [tick = true] ) - This will set this object to either be processing ticks or not")
{
   ScriptNumbers numbers("GuiTickCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTicking(argc > 2 ? strToBool(argv[2]) : true);
}
