/*
 * Hands the whole run to app_main; main itself returns 0.
 */
#include "shell/app_main.h"

int main() { vandrel::shell::app_main(); }
