/*
 * Defines both settings, starting from the defaults that ConfigFlags registers.
 */
#include "main/settings.h"

std::string file = "problems.csv";
std::int64_t TimerSeconds = TimerFlagValue;
