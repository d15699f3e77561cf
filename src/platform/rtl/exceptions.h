#pragma once

#include <QString>

#include <exception>
#include <string>

namespace Tarquil {

// Base of every exception the product raises. Qt never sees one: callers at the edge of Qt
// go through the exception barrier of the ui room.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// A text, number or date that does not convert ("'abc' is not a valid floating point value").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside its bounds (array element, list index).
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A result outside the range of its kind (currency, 32-bit integer).
class EOverflow : public Exception {
public:
    using Exception::Exception;
};

// Division by zero ("Division by zero", "Floating point division by zero").
class EZeroDivide : public Exception {
public:
    using Exception::Exception;
};

// Any failure of the data layer: connection, statement, dataset state, field not found.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// An operation that the object's state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The silent abort: cancels the operation in progress without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    using Exception::Exception;
};

// Raises the silent abort.
[[noreturn]] void Abort();

} // namespace Tarquil
