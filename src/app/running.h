#pragma once

#include <QPointer>

namespace kd {

// Counts a step as running on an object (Begin at creation, End when it goes), whatever way the step
// ends; an object already gone by then is left alone, and a null one is never counted.
template <class T, void (T::*Begin)(), void (T::*End)()>
class Running {
public:
    explicit Running(T* object) : m_object(object) {
        if (m_object)
            (m_object.data()->*Begin)();
    }
    ~Running() {
        if (m_object)
            (m_object.data()->*End)();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    QPointer<T> m_object;
};

} // namespace kd
