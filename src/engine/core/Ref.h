#pragma once
// Generation-checked handles to engine objects. A Ref reads as empty once its object is gone,
// so code that waited a frame can ask "does it still exist" without dangling pointers.
#include <cstdint>
#include <functional>

namespace chiefdom {

class Object;

namespace detail {
struct HandleSlot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
};
// Slots live in one table for the whole process; an object's slot is freed when it is deleted. The table's
// place and size are kept here so that resolving a handle is two loads.
HandleSlot* HandleTable();
std::uint32_t HandleCapacity();
inline HandleSlot* g_handleSlots = nullptr;
inline std::uint32_t g_handleCount = 0;
} // namespace detail

struct ObjectId {
    std::uint32_t index = 0; // 0 = none
    std::uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId id() const { return id_; }

private:
    ObjectId id_;
};

inline Object* ResolveObject(ObjectId id) {
    if (id.index == 0 || id.index >= detail::g_handleCount) return nullptr;
    const detail::HandleSlot& s = detail::g_handleSlots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), id_(p ? static_cast<const Object*>(p)->id() : ObjectId{}) {}
    Ref(T& p) : Ref(&p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return ResolveObject(id_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }
    void reset() { *this = Ref(); }

    ObjectId id() const { return id_; }
    // Two refs are equal when they name the same object (dead refs to one object stay equal).
    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* ptr_ = nullptr;
    ObjectId id_;
};

} // namespace chiefdom

template <class T>
struct std::hash<chiefdom::Ref<T>> {
    size_t operator()(const chiefdom::Ref<T>& r) const noexcept {
        return (static_cast<size_t>(r.id().index) << 32) ^ r.id().generation;
    }
};
