// Process entry.
#include "platform/platformString.h"

int main(int, char**)
{
   outputPrintf("Velmira\n");
   return 0;
}
