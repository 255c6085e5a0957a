// NOT YET PRESENT: placeholder CD-audio start-up and shutdown (see
// redbook.h).
#include "audio/redbook.h"

void RedBook::startUp()
{
}

void RedBook::shutDown()
{
}
