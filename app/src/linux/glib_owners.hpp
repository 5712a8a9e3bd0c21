#pragma once
// Owners for the GLib values the Linux transport holds, so that no unref is written by hand.

#include <gio/gio.h>
#include <memory>

namespace orlu::http {

struct ObjectUnref {
    void operator()(void* object) const noexcept { g_object_unref(object); }
};
// One reference to a GObject.
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct GFree {
    void operator()(void* memory) const noexcept { g_free(memory); }
};
template <typename T>
using GMemory = std::unique_ptr<T, GFree>;

} // namespace orlu::http
