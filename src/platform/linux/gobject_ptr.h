// The one owner of a GObject reference in the Linux backend: drops it when it
// goes.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vandrel::platform {

struct gobject_unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class Object>
using gobject_ptr = std::unique_ptr<Object, gobject_unref>;

}  // namespace vandrel::platform
