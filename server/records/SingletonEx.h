// Remembers the most recently constructed object of a class, one pointer per
// class, so code that has no handle on it can still find it.
#pragma once

template <typename T>
class SingletonEx
{
public:
    virtual ~SingletonEx()
    {
        // Forget this object when it goes, so nobody finds a dangling pointer.
        if (s_instance == m_self)
            s_instance = nullptr;
    }

    SingletonEx(const SingletonEx &) = delete;
    SingletonEx &operator=(const SingletonEx &) = delete;

    // The last T constructed and not yet destroyed, or null.
    static T *instance() { return s_instance; }

protected:
    // self: the T under construction (its own `this`). Only the address is
    // kept: the base never converts itself into a T, which it is not yet
    // while T is being built.
    explicit SingletonEx(T *self) : m_self(self) { s_instance = self; }

private:
    T *const m_self;
    static inline T *s_instance = nullptr;
};
