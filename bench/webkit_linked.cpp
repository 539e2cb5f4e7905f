// A second yardstick for a second launch: initialises GTK and exits like
// gtk_only, but with WebKitGTK linked in, so it also pays for loading the
// engine's libraries (bound at load time) as every program embedding it does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  return webkit_get_major_version() > 0 ? 0 : 1;
}
