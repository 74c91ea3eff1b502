#pragma once

// The one pattern behind every typed request of ZunoConnection: the request
// goes into its envelope member, _call sends it, and the reply's member (or
// its empty default) comes back. Only the request sources include this.

#include "protocol/connection.h"
#include "core/errors.h"
#include "domain/wire_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <google/protobuf/repeated_field.h>

#include <chrono>
#include <string>

namespace zuno::requests {

inline constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(15);

template <typename Member>
using EnvelopeGetter = const Member& (v1::Envelope::*)() const;
using EnvelopeHas = bool (v1::Envelope::*)() const;

// Sends the request and yields the reply's member; a reply that holds another
// member yields the empty default, since the generated getter returns it.
// The reply's member moved out, not copied: a catch-up page holds hundreds of
// messages. A member the reply lacks is the shared default and stays untouched.
template <typename Member>
Member takeMember(v1::Envelope& reply, EnvelopeGetter<Member> member) {
    const Member& held = (reply.*member)();
    if (&held == &Member::default_instance())
        return Member();
    return Member(std::move(const_cast<Member&>(held)));
}

template <typename Member>
QCoro::Task<Member> expect(ZunoConnection& connection, v1::Envelope request, EnvelopeGetter<Member> member,
                           std::chrono::milliseconds timeout = defaultTimeout) {
    v1::Envelope reply = co_await connection._call(std::move(request), timeout);
    Member taken = takeMember(reply, member);
    co_return taken;
}

// As expect, but a reply without the member fails with the state error `missing`.
template <typename Member>
QCoro::Task<Member> require(ZunoConnection& connection, v1::Envelope request, EnvelopeHas has,
                            EnvelopeGetter<Member> member, QString missing,
                            std::chrono::milliseconds timeout = defaultTimeout) {
    v1::Envelope reply = co_await connection._call(std::move(request), timeout);
    if (!(reply.*has)())
        throw StateError(missing);
    Member taken = takeMember(reply, member);
    co_return taken;
}

// Sends the request; any reply other than `error` (which _call raises) is success.
inline QCoro::Task<> send(ZunoConnection& connection, v1::Envelope request,
                          std::chrono::milliseconds timeout = defaultTimeout) {
    co_await connection._call(std::move(request), timeout);
}

inline std::string utf8(const QString& text) { return text.toStdString(); }
inline std::string bytes(const QByteArray& data) { return data.toStdString(); }

// A version-4 UUID in canonical form: 36 lower-case characters, no braces.
inline std::string freshUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Scalars: qint64 and the generated int64 are distinct types of the same width.
template <typename T, typename U>
void append(google::protobuf::RepeatedField<T>* field, const QList<U>& values) {
    static_assert(sizeof(T) == sizeof(U));
    field->Reserve(field->size() + int(values.size()));
    for (const U& v : values)
        field->Add(T(v));
}

template <typename M>
void append(google::protobuf::RepeatedPtrField<M>* field, const QList<M>& values) {
    field->Reserve(field->size() + int(values.size()));
    for (const M& v : values)
        *field->Add() = v;
}

inline void append(google::protobuf::RepeatedPtrField<std::string>* field, const QList<QString>& values) {
    field->Reserve(field->size() + int(values.size()));
    for (const QString& v : values)
        field->Add(utf8(v));
}

template <typename M>
QList<M> toList(const google::protobuf::RepeatedPtrField<M>& field) {
    return QList<M>(field.begin(), field.end());
}

} // namespace zuno::requests
