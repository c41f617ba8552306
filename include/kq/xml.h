/* The XML calls: definitions (forms, fields, views, menus, filters, active
 * links, escalations, containers, images, data-source mappings and pools)
 * and entry operations turned to and from XML text.
 *
 * kqapi does none of this work itself. Each call is handed on, by name, to
 * the XML companion library "libkqxmlutil81.so", which is not part of kqapi.
 * The companion is loaded on the first XML call that needs it, from the
 * folder of libkqapi.so, else from the absolute path that the environment
 * variable KQXMLLIBRARY or the configuration value "XmlLibrary" names; the
 * system's library search is never used. While it cannot be loaded, or
 * lacks one of its functions, a call adds error 8953 to its status list and
 * returns 2, and a release call returns 8953; the next call tries again.
 *
 * Arguments are numbered from 1: [1] is the control record and the last one
 * the status list, which is handed to the companion as it is (not emptied
 * first). The arguments between them pass to the companion unchanged: what
 * they point to, and who owns it, is the companion's business. Only
 * KQParseXMLDocument and KQGetListXMLObjects use the control record: they
 * work with the session's parser handle and return 3 without a valid
 * session. The plain variants (KQGetFilterFromXML beside
 * KQGetFilterWithExtensionsFromXML, ...) call their extended twin with NULL
 * for the arguments they lack. Those that carry field definitions take a
 * KQFieldInfoList, which the library converts to and from the companion's
 * KQExportFieldInfoList; a conversion that fails (300 when memory runs
 * out) adds its status and the call returns 2: given definitions are then
 * not handed on, received ones not handed back.
 *
 * Results: 0 when the companion returned 0 or 1 (its warning stays in the
 * status list), else what the companion or its parser set-up returned. */
#ifndef KQ_XML_H
#define KQ_XML_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"
#include "kq/wire_types.h"

/* The companion's parser handle. A session keeps one, made by its first
 * KQParseXMLDocument or KQGetListXMLObjects; KQTermination releases it. */
typedef void *KQXMLParserHandle;

#include "kq/xml_calls.h"

#endif
