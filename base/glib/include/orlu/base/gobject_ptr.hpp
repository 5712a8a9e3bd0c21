// Owners for GLib values, so that no g_object_unref or g_free is written by hand in a destructor.
#pragma once

#include <glib-object.h>
#include <memory>
#include <utility>

namespace orlu {

// Holds one reference to a GObject. Adopts a reference handed over (`adopt`) or takes one of its
// own (`retain`); move-assignment drops the old reference first.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr retain(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return GObjectPtr(object);
    }
    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    void reset() {
        if (m_object != nullptr) {
            g_object_unref(std::exchange(m_object, nullptr));
        }
    }
    [[nodiscard]] T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

struct GFree {
    void operator()(void* memory) const noexcept { g_free(memory); }
};
// Memory that GLib allocated and the holder frees.
template <typename T>
using GMemory = std::unique_ptr<T, GFree>;

} // namespace orlu
