/*
 * Holds the single definition of the program title declared in the header.
 */
#include "AppTitle.h"

QString AppTitle;
