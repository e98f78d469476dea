#pragma once

#include "server/soapservices.h"
#include "util/velmaroerror.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The data-access service answering from fixed tables and recording every call as
// "operation id". An operation without an entry in its table answers nothing (no record, an
// empty list, an empty report).
class FakeDataAccess : public IDataAccessServicePortType
{
public:
    QList<UebersichtVorgangExpDto> overview;
    QMap<qint64, ExpDatKopfDto> headers; // a process without entry has no header
    QMap<qint64, QList<ExpDatWareDto>> goods;
    QMap<qint64, QByteArray> logbuch;
    QMap<qint64, ExpRelKopfDto> abd; // no entry: no record
    QMap<qint64, ExpNotKopfDto> nachweis;
    QStringList calls;
    QList<QList<CriteriaDto>> criteria; // in0 and in1 of the overview request
    QString failOn;                     // a call that throws instead of answering
    std::function<void(const QString &)> beforeAnswer;

    QList<UebersichtVorgangExpDto>
    getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &in0,
                                      const QList<CriteriaDto> &in1) override
    {
        criteria = {in0, in1};
        record(u"overview"_qs);
        return overview;
    }
    std::optional<ExpDatKopfDto> getExpDatKopfByVorgang(const TXSLongEx &in0) override
    {
        record(u"header %1"_qs.arg(in0.value()));
        return entry(headers, in0.value());
    }
    QList<ExpDatWareDto> getExpDatWareByVorgang(const TXSLongEx &in0) override
    {
        record(u"goods %1"_qs.arg(in0.value()));
        return goods.value(in0.value());
    }
    QByteArray getLogbuchReport(const TXSLongEx &in0) override
    {
        record(u"logbuch %1"_qs.arg(in0.value()));
        return logbuch.value(in0.value());
    }
    std::optional<ExpRelKopfDto> getExpRelKopfByVorgang(const TXSLongEx &in0) override
    {
        record(u"abd %1"_qs.arg(in0.value()));
        return entry(abd, in0.value());
    }
    std::optional<ExpNotKopfDto> getExpNotKopfByVorgang(const TXSLongEx &in0) override
    {
        record(u"nachweis %1"_qs.arg(in0.value()));
        return entry(nachweis, in0.value());
    }

private:
    template<typename T>
    static std::optional<T> entry(const QMap<qint64, T> &table, qint64 id)
    {
        const auto it = table.constFind(id);
        if (it == table.constEnd())
            return std::nullopt;
        return *it;
    }

    void record(const QString &call)
    {
        calls << call;
        if (beforeAnswer)
            beforeAnswer(call);
        if (call == failOn)
            throw VelmaroError(u"Der Server meldet einen Fehler: Testfehler"_qs);
    }
};
