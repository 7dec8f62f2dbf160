// Remembers the most recently constructed object of a class, one pointer per
// class, so code that has no handle on it can still find it.
#pragma once

template <typename T>
class SingletonEx
{
public:
    SingletonEx() { s_instance = static_cast<T *>(this); }
    virtual ~SingletonEx()
    {
        // Forget this object when it goes, so nobody finds a dangling pointer.
        if (s_instance == static_cast<T *>(this))
            s_instance = nullptr;
    }

    SingletonEx(const SingletonEx &) = delete;
    SingletonEx &operator=(const SingletonEx &) = delete;

    // The last T constructed and not yet destroyed, or null.
    static T *instance() { return s_instance; }

private:
    static inline T *s_instance = nullptr;
};
