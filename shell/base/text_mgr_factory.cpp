/*
 * Keeps one function-local static table and returns its address to callers.
 */
#include "base/text_mgr_factory.h"

CFontStyleTable* CTextMgrFactory::GetFontStyleTable() {
    static CFontStyleTable table;
    return &table;
}
