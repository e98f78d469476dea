#pragma once

// Built-in namespace URIs and service paths of the customs server's SOAP services. The URIs
// are only defaults: the options below OptionKeys::SoapNs* override them per installation.
// The stand-in server in tools/demo-server includes this header, so keep the names stable.

namespace SoapNs {

inline constexpr char16_t Service[] = u"http://ws.velmaro.example/service";
inline constexpr char16_t CoreRecord[] = u"http://ws.velmaro.example/record/core";
inline constexpr char16_t ExportRecord[] = u"http://ws.velmaro.example/record/export";
inline constexpr char16_t PersistenceRecord[] = u"http://ws.velmaro.example/record/persistence";
inline constexpr char16_t Model[] = u"http://ws.velmaro.example/model";

} // namespace SoapNs

// Appended unchanged to the host address the user typed.
namespace ServicePath {

inline constexpr char16_t Logon[] = u"/pelto/cxf/logonService";
inline constexpr char16_t ConnectionVerify[] = u"/pelto/xfire/connectionVerifyService";
inline constexpr char16_t DataAccess[] = u"/pelto/xfire/dataAccessService";

} // namespace ServicePath
