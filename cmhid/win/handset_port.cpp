/*
 * Wraps one CM108 HID interface opened for overlapped I/O. Control transfers, send through
 * WriteFile and fetch through the GET_INPUT_REPORT IOCTL, share one event, OVERLAPPED and buffer,
 * so they must not overlap, and completeControl collects each within kTransferTimeoutMs. Input
 * reports come from a single ReadFile kept pending: startRead issues it, its event wakes the
 * owner, and finishRead collects it without blocking. Errors that mean the device has vanished set
 * gone_ once and signal goneEvent, after which every transfer refuses at once.
 */
#include <cmhid/win/handset_port.h>

#include <cmhid/win/hid_api.h>

#include <algorithm>

namespace cmhid::win {

namespace {

constexpr ULONG kInputBuffers = 64; // reports the system keeps while nobody reads

} // namespace

std::unique_ptr<HandsetPort> HandsetPort::open(const std::wstring& path, HANDLE goneEvent)
{
    auto file = openReadWrite(path);
    if (!file)
        return nullptr;
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!::HidD_GetPreparsedData(file.get(), &data))
        return nullptr;
    HIDP_CAPS raw{};
    const NTSTATUS status = ::HidP_GetCaps(data, &raw);
    ::HidD_FreePreparsedData(data);
    // Reports shorter than kBufferBytes cannot carry the chip's payload, so the interface is
    // refused; file closes its handle on return.
    if (status != HIDP_STATUS_SUCCESS || raw.InputReportByteLength < kBufferBytes ||
        raw.OutputReportByteLength < kBufferBytes)
        return nullptr;
    const HidCaps caps{raw.UsagePage, raw.Usage, raw.InputReportByteLength, raw.OutputReportByteLength,
                       raw.FeatureReportByteLength};
    ::HidD_SetNumInputBuffers(file.get(), kInputBuffers);
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<HandsetPort> port(new HandsetPort(path, std::move(file), caps, goneEvent));
    // CreateEventW returns null on failure, and a port without both events could not wait on its
    // transfers.
    if (!port->controlEvent_ || !port->readEvent_)
        return nullptr;
    return port;
}

HandsetPort::HandsetPort(std::wstring path, platform::win::UniqueFile file, const HidCaps& caps, HANDLE goneEvent)
    : path_(std::move(path)),
      file_(std::move(file)),
      caps_(caps),
      goneEvent_(goneEvent),
      controlEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      controlBuffer_(std::max(caps.inputLength, caps.outputLength)),
      readEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      readBuffer_(caps.inputLength)
{
}

HandsetPort::~HandsetPort()
{
    // The read writes into readBuffer_ and readOv_ asynchronously, so it is cancelled and waited
    // out before those members are destroyed.
    if (readPending_) {
        ::CancelIoEx(file_.get(), &readOv_);
        DWORD ignored = 0;
        ::GetOverlappedResult(file_.get(), &readOv_, &ignored, TRUE);
    }
}

void HandsetPort::noteError(DWORD error)
{
    // Unplugged: 1167. Some stacks answer a vanished device with these instead.
    if (error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEVICE_REMOVED || error == ERROR_INVALID_HANDLE ||
        error == ERROR_FILE_NOT_FOUND || error == ERROR_BAD_COMMAND) {
        // The exchange lets only the first such error set the event, however many transfers fail
        // afterwards.
        if (!gone_.exchange(true) && goneEvent_)
            ::SetEvent(goneEvent_);
    }
}

bool HandsetPort::completeControl(DWORD& transferred)
{
    const DWORD waited = ::WaitForSingleObject(controlEvent_.get(), kTransferTimeoutMs);
    // A cancelled transfer completes with ERROR_OPERATION_ABORTED, which noteError does not count
    // as gone, so a timeout only fails this call.
    if (waited != WAIT_OBJECT_0)
        ::CancelIoEx(file_.get(), &controlOv_);
    // Collect it in every case: the buffer and the OVERLAPPED are reused next.
    if (!::GetOverlappedResult(file_.get(), &controlOv_, &transferred, TRUE)) {
        noteError(::GetLastError());
        return false;
    }
    return true;
}

bool HandsetPort::send(const Payload& report)
{
    if (gone_)
        return false;
    // Zeroing pads the report out to outputLength, which may exceed the payload.
    std::fill(controlBuffer_.begin(), controlBuffer_.end(), 0);
    const Buffer buffer = toBuffer(report);
    std::copy(buffer.begin(), buffer.end(), controlBuffer_.begin());
    ::ResetEvent(controlEvent_.get());
    controlOv_ = OVERLAPPED{};
    controlOv_.hEvent = controlEvent_.get();
    // Exactly the output report length, report number 0 first.
    if (!::WriteFile(file_.get(), controlBuffer_.data(), caps_.outputLength, nullptr, &controlOv_)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            noteError(error);
            return false;
        }
    }
    DWORD written = 0;
    // A write reporting zero bytes counts as failed.
    return completeControl(written) && written > 0;
}

std::optional<Payload> HandsetPort::fetch()
{
    if (gone_)
        return std::nullopt;
    std::fill(controlBuffer_.begin(), controlBuffer_.end(), 0); // report number 0
    ::ResetEvent(controlEvent_.get());
    controlOv_ = OVERLAPPED{};
    controlOv_.hEvent = controlEvent_.get();
    if (!::DeviceIoControl(file_.get(), IOCTL_HID_GET_INPUT_REPORT, nullptr, 0, controlBuffer_.data(),
                           caps_.inputLength, nullptr, &controlOv_)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            noteError(error);
            return std::nullopt;
        }
    }
    DWORD got = 0;
    if (!completeControl(got))
        return std::nullopt;
    // Only the bytes the driver filled are parsed, never past inputLength.
    return fromBuffer(controlBuffer_.data(), std::min<std::size_t>(got, caps_.inputLength));
}

bool HandsetPort::startRead()
{
    // A second call keeps the read under way rather than reissuing into its OVERLAPPED.
    if (readPending_)
        return true;
    if (gone_)
        return false;
    ::ResetEvent(readEvent_.get());
    readOv_ = OVERLAPPED{};
    readOv_.hEvent = readEvent_.get();
    if (!::ReadFile(file_.get(), readBuffer_.data(), caps_.inputLength, nullptr, &readOv_)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) {
            noteError(error);
            return false;
        }
    }
    readPending_ = true; // also when it completed at once: the event is set then
    return true;
}

HandsetPort::ReadOutcome HandsetPort::finishRead(Payload& report)
{
    if (!readPending_)
        return ReadOutcome::Nothing;
    DWORD got = 0;
    // FALSE makes this a poll: ERROR_IO_INCOMPLETE means the read is still running, so
    // readPending_ stays set.
    if (!::GetOverlappedResult(file_.get(), &readOv_, &got, FALSE)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return ReadOutcome::Nothing;
        // Cleared before returning so the destructor does not cancel a read that has already
        // ended.
        readPending_ = false;
        noteError(error);
        return ReadOutcome::Failed;
    }
    readPending_ = false;
    const auto payload = fromBuffer(readBuffer_.data(), std::min<std::size_t>(got, readBuffer_.size()));
    if (!payload)
        return ReadOutcome::Nothing; // not the chip's report: ignored
    report = *payload;
    return ReadOutcome::Report;
}

} // namespace cmhid::win
