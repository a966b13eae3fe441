// IStream over memory: the bytes are shared by a stream and its clones, each with its own seek
// pointer. Every call takes the bytes' lock, so clones may be used from different threads.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "handset/host/not_supported.h"
#include "handset/com.h"
#include "handset/host/com.h"

namespace hs::com {

namespace {

// Kept within what a 32-bit Read or Write count and the platform's memory can address.
constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 31;

// Held through a shared_ptr by the stream and its clones, so the bytes last until the last of them
// is gone. The one lock covers the bytes and the seek pointer of every stream that shares them.
struct StreamBytes {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};

class MemoryStream final : public Object<IStream> {
public:
    // Takes a position as well as the bytes, so that a clone can start where its source stands.
    MemoryStream(std::shared_ptr<StreamBytes> shared, uint64_t position)
        : shared_(std::move(shared)), position_(position) {}

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(shared_->lock);
        uint64_t size = shared_->bytes.size();
        // The position may lie past the end after a Seek or a shrinking SetSize; testing that
        // first keeps size - position_ from wrapping. With 10 bytes, position 8 and cb 5, count is
        // 2. Reading at the end succeeds with a count of 0.
        ULONG count = position_ >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - position_));
        if (count) std::memcpy(pv, shared_->bytes.data() + position_, count);
        position_ += count;
        if (pcbRead) *pcbRead = count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(shared_->lock);
        // An empty write ends here, so it does not extend the stream even when the pointer is past
        // the end.
        if (cb == 0) return S_OK;
        // position_ is at most kMaxStreamBytes and cb has 32 bits, so this 64-bit sum cannot wrap.
        uint64_t end = position_ + cb;
        if (end > kMaxStreamBytes) return STG_E_MEDIUMFULL;
        // Growing fills any gap with zeros: with 4 bytes, position 10 and cb 2 the size becomes 12
        // and bytes 4 to 9 are zero. A refused write changes neither bytes nor pointer.
        if (end > shared_->bytes.size() && !Resize(end)) return STG_E_MEDIUMFULL;
        std::memcpy(shared_->bytes.data() + position_, pv, cb);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    // Moves only this stream's pointer and never the size; a later Write is what fills the space
    // up to a position past the end.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override {
        std::lock_guard<std::mutex> guard(shared_->lock);
        int64_t base = 0;
        switch (dwOrigin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = int64_t(position_);
                break;
            case STREAM_SEEK_END:
                base = int64_t(shared_->bytes.size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        int64_t move = dlibMove.QuadPart;
        // Before the start, or past what the stream could ever hold: refused, the pointer stays.
        if ((move < 0 && -move > base) || (move > 0 && uint64_t(move) > kMaxStreamBytes - uint64_t(base))) {
            return STG_E_INVALIDFUNCTION;
        }
        // From base 10 a move of -10 lands on 0, while -11 has been refused above. The result
        // stays within kMaxStreamBytes, which Write relies on.
        position_ = uint64_t(base + move);
        if (plibNewPosition) plibNewPosition->QuadPart = position_;
        return S_OK;
    }

    // Changes the size for all clones but moves no seek pointer. Added bytes are zero; after
    // shrinking, a pointer left past the end reads nothing until it is moved or the stream grows
    // again.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
        std::lock_guard<std::mutex> guard(shared_->lock);
        if (libNewSize.QuadPart > kMaxStreamBytes || !Resize(libNewSize.QuadPart)) return STG_E_MEDIUMFULL;
        return S_OK;
    }

    // Holds no lock of its own: Read and Write each lock for one chunk. The target may be a clone
    // on the same bytes, and holding the lock across its Write would deadlock, since the mutex is
    // not recursive. Other threads can therefore change the bytes between chunks.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override {
        if (pcbRead) pcbRead->QuadPart = 0;
        if (pcbWritten) pcbWritten->QuadPart = 0;
        if (!pstm) return STG_E_INVALIDPOINTER;
        uint64_t read = 0, written = 0;
        uint8_t chunk[16384];
        HRESULT hr = S_OK;
        while (read < cb.QuadPart) {
            // The minimum is taken in 64 bits before narrowing, so a cb far beyond the stream's
            // size just copies to its end. 40000 bytes go as 16384, 16384 and 7232.
            ULONG want = ULONG(std::min<uint64_t>(sizeof chunk, cb.QuadPart - read));
            ULONG got = 0;
            hr = Read(chunk, want, &got);
            // Running out of source bytes is a normal end: hr is still S_OK and the counts tell
            // how much was copied.
            if (FAILED(hr) || got == 0) break;
            read += got;
            ULONG put = 0;
            hr = pstm->Write(chunk, got, &put);
            written += put;
            if (FAILED(hr)) break;
            // A target may report success for a partial write; going on would leave a hole in the
            // copy, so it counts as full.
            if (put < got) {
                hr = STG_E_MEDIUMFULL;
                break;
            }
        }
        // The counts are stored on failure too, and read can then exceed written, as this stream's
        // pointer has already passed the chunk.
        if (pcbRead) pcbRead->QuadPart = read;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }

    // Memory streams are never transacted.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    // Both accepted flags give the same answer, because there is no name to return or leave out.
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
        if (!pstatstg) return STG_E_INVALIDPOINTER;
        if (grfStatFlag != STATFLAG_DEFAULT && grfStatFlag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
        std::lock_guard<std::mutex> guard(shared_->lock);
        std::memset(pstatstg, 0, sizeof *pstatstg);
        pstatstg->pwcsName = nullptr;  // a memory stream has no name
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = shared_->bytes.size();
        pstatstg->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        uint64_t position = 0;
        {
            // The pointer is read under the lock because another thread may be moving it. From
            // then on the two streams seek independently, while a write through either shows in
            // both.
            std::lock_guard<std::mutex> guard(shared_->lock);
            position = position_;
        }
        return CreateInstance<MemoryStream>(nullptr, IID_IStream, reinterpret_cast<void**>(ppstm), shared_,
                                            position);
    }

private:
    // The caller holds the lock and has checked the size against kMaxStreamBytes. Failed
    // allocation becomes false, so that the exception does not leave a COM method; the old bytes
    // remain.
    bool Resize(uint64_t size) {
        try {
            shared_->bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    std::shared_ptr<StreamBytes> shared_;
    uint64_t position_;  // guarded by shared_->lock
};

}  // namespace

// Copies the data, so the caller's buffer may go as soon as this returns. A null data is accepted
// with size 0 and gives an empty stream; the pointer starts at 0.
HRESULT CreateMemoryStream(const void* data, size_t size, IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (size && !data) return E_INVALIDARG;
    if (size > kMaxStreamBytes) return E_OUTOFMEMORY;
    auto shared = std::make_shared<StreamBytes>();
    try {
        shared->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CreateInstance<MemoryStream>(nullptr, IID_IStream, reinterpret_cast<void**>(stream),
                                        std::move(shared), uint64_t(0));
}

}  // namespace hs::com

// Supports only a null handle, which gives an empty stream that grows as it is written.
extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal) {
        // Nothing in the system hands over a block of its own.
        hs::NotSupported("CreateStreamOnHGlobal over a given block");
        return E_NOTIMPL;
    }
    return hs::com::CreateMemoryStream(nullptr, 0, ppstm);
}
