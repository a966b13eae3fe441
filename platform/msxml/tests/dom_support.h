// Small holders for the DOM tests: a COM pointer, a BSTR and a document made by CoCreateInstance.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace msxml_test {

// Owns the COM interfaces, strings and variants of the DOM tests, so a failed ASSERT that returns
// early still frees them. Ptr and Bstr lend their address through Out(), which first drops what
// they hold, so one holder can take several results in turn. DomTest starts COM, makes one
// document in doc_ and offers the load and select helpers that work on it. Two free functions move
// raw bytes to and from files.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    ~Ptr() { Reset(); }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // Releases first, so a call that gives nothing back leaves null and not the previous object.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : b_(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR* Out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    operator BSTR() const { return b_; }
    // Null and zero-length strings both give an empty result here; only IsNull() tells them apart.
    std::wstring Text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }
    bool IsNull() const { return b_ == nullptr; }

private:
    BSTR b_ = nullptr;
};

// A VARIANT holding a copy of text.
struct TextVariant {
    explicit TextVariant(const wchar_t* text) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
    }
    ~TextVariant() { VariantClear(&v); }
    VARIANT v;
};

class DomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IXMLDOMDocument, doc_.OutVoid()));
        ASSERT_EQ(S_OK, doc_->put_async(VARIANT_FALSE));
    }
    void TearDown() override {
        // The document must go before CoUninitialize ends COM; the destructor of doc_ runs later
        // and then finds null.
        doc_.Reset();
        CoUninitialize();
    }

    // loadXML's result and the success flag it gave.
    HRESULT LoadXml(const wchar_t* text, VARIANT_BOOL* ok = nullptr) {
        // Starts true so that a failed load has to clear it to pass the tests.
        VARIANT_BOOL flag = VARIANT_TRUE;
        HRESULT hr = doc_->loadXML(Bstr(text), &flag);
        if (ok) *ok = flag;
        return hr;
    }
    HRESULT Load(const wchar_t* path, VARIANT_BOOL* ok = nullptr) {
        VARIANT_BOOL flag = VARIANT_TRUE;
        // The temporary variant lives to the end of this statement, so its string outlasts the
        // call.
        HRESULT hr = doc_->load(TextVariant(path).v, &flag);
        if (ok) *ok = flag;
        return hr;
    }
    std::wstring TextOf(IXMLDOMNode* node) {
        Bstr text;
        EXPECT_EQ(S_OK, node->get_text(text.Out()));
        return text.Text();
    }
    std::wstring SelectedText(const wchar_t* xpath, IXMLDOMNode* from = nullptr) {
        Ptr<IXMLDOMNode> node;
        HRESULT hr = (from ? from : doc_.get())->selectSingleNode(Bstr(xpath), node.Out());
        // No match and a failed call look the same to the caller.
        if (hr != S_OK) return L"<none>";
        return TextOf(node.get());
    }

    Ptr<IXMLDOMDocument> doc_;
};

// Writes bytes to a file of the handset's file system.
inline bool WriteFileBytes(const wchar_t* path, const std::string& bytes) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    // A short write counts as failure.
    bool ok =
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    CloseHandle(f);
    return ok;
}

inline std::string ReadFileBytes(const wchar_t* path) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::string();
    std::string out(GetFileSize(f, nullptr), '\0');
    DWORD done = 0;
    // A failed read ends as an empty string, as a missing file does.
    if (!ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &done, nullptr)) done = 0;
    out.resize(done);
    CloseHandle(f);
    return out;
}

}  // namespace msxml_test
