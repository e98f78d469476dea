// Server answers as the services read them. The first byte picks the operation, the rest is
// the HTTP body. A malformed answer may only end in VelmaroError; an answer that is read must
// not also count as a fault, and what it carries must survive the conversion into records
// and a save and reopen of the resulting declaration.

#include "declarationlisting.h"
#include "fuzzcheck.h"

#include "server/retrieval.h"
#include "server/soapcodec.h"
#include "server/valueconversion.h"

#include <cstdint>
#include <exception>

namespace {

template<typename T>
inline constexpr bool isList = false;
template<typename T>
inline constexpr bool isList<QList<T>> = true;

template<typename T>
concept ServiceRecord = requires(T t)
{
    t.visit([](QStringView, auto &) {});
};

// Every value the program may show from a record, as the display conversions give it.
template<typename T>
void touch(const SoapField<T> &field)
{
    if constexpr (std::is_same_v<T, QString>) {
        CheckifStrNil(field);
    } else if constexpr (std::is_same_v<T, SoapDateTime>) {
        if (field.hasValue())
            FUZZ_CHECK(field.value().moment().isValid(), field.value().text());
        CheckifDateNil(field);
        CheckifDateNil(field, true);
    } else if constexpr (std::is_same_v<T, qint64>) {
        CheckifLongNil(field);
    } else if constexpr (std::is_same_v<T, qint32>) {
        CheckifIntNil(field);
        CheckifIntNil(field, true);
    } else if constexpr (std::is_same_v<T, SoapDecimal>) {
        CheckifNumNil(field);
    } else if constexpr (ServiceRecord<T>) {
        T copy = field.value();
        copy.visit([](QStringView, const auto &inner) { touch(inner); });
    } else if constexpr (isList<T>) {
        for (const auto &item : field.value())
            touch(SoapField<std::decay_t<decltype(item)>>(item));
    }
}

// The declaration the retrieval would build and show, saved and opened again.
void convertAndReopen(const UebersichtVorgangExpDto &overview, const ExpDatKopfDto &header,
                      const QList<ExpDatWareDto> &goods)
{
    for (const QStringView branch : {u"0", u""}) {
        std::unique_ptr<KopfNode> node;
        try {
            node = declarationFromService(overview, header, goods, 0, branch);
        } catch (const VelmaroError &) {
            return; // a number the program cannot read is reported, not shown
        }
        DeclarationDocument doc;
        doc.fromDate = QDate(2024, 1, 1);
        doc.toDate = QDate(2024, 1, 31);
        doc.append(std::move(node));
        checkSaveAndReopen(doc);
    }
}

template<typename T>
void readAs(const QByteArray &body, QStringView operation)
{
    const SoapNamespaces ns = SoapNamespaces::defaults();
    SoapField<T> result;
    try {
        result = SoapCodec::readResult<T>(body, ns, operation);
    } catch (const VelmaroError &error) {
        // A fault must come out as the fault's message, whatever else the body holds.
        if (const std::optional<QString> fault = SoapCodec::faultString(body))
            FUZZ_CHECK(error.message() == SoapCodec::faultMessage(*fault), error.message());
        return;
    }
    FUZZ_CHECK(!SoapCodec::faultString(body).has_value(), u"an answer read as a fault too"_qs);

    touch(result);

    if constexpr (std::is_same_v<T, ExpDatKopfDto>) {
        if (result.hasValue())
            convertAndReopen(UebersichtVorgangExpDto(), result.value(), {});
    } else if constexpr (std::is_same_v<T, QList<ExpDatWareDto>>) {
        convertAndReopen(UebersichtVorgangExpDto(), ExpDatKopfDto(), result.value());
    } else if constexpr (std::is_same_v<T, QList<UebersichtVorgangExpDto>>) {
        for (const UebersichtVorgangExpDto &overview : result.value())
            convertAndReopen(overview, ExpDatKopfDto(), {});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 8) {
        case 0:
            readAs<LogonDto>(body, u"logon");
            break;
        case 1:
            readAs<bool>(body, u"verifyConnection");
            break;
        case 2:
            readAs<QList<UebersichtVorgangExpDto>>(body, u"getUebersichtVorgangExpByCriteria");
            break;
        case 3:
            readAs<ExpDatKopfDto>(body, u"getExpDatKopfByVorgang");
            break;
        case 4:
            readAs<QList<ExpDatWareDto>>(body, u"getExpDatWareByVorgang");
            break;
        case 5:
            readAs<QByteArray>(body, u"getLogbuchReport");
            break;
        case 6:
            readAs<ExpRelKopfDto>(body, u"getExpRelKopfByVorgang");
            break;
        case 7:
            readAs<ExpNotKopfDto>(body, u"getExpNotKopfByVorgang");
            break;
        }
    } catch (const std::exception &e) {
        fuzzFailure("an exception other than VelmaroError", QString::fromUtf8(e.what()));
    }
    return 0;
}
