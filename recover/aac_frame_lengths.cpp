// Raw AAC frames have no length field and no sync word; the only sure way to their end
// is to parse their syntax. libavcodec's decoder does that and tells, through each
// frame's packet size, how many bytes a frame took. Without libavcodec raw AAC cannot be
// split and is reported unplaced.
//
// libavcodec is loaded with dlopen and its symbols kept local: linked in, its
// av_get_bits_per_sample would stand in for the plug-in's own function of that name.
#include "recover/audio_frames.h"

#ifdef MP4RECOVER_WITH_LIBAVCODEC
#include <dlfcn.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}
#include <algorithm>
#include <cstring>
#include <string>
#endif

namespace recover {

#ifdef MP4RECOVER_WITH_LIBAVCODEC

namespace {

// The functions used, from the libraries of the version the headers describe.
struct AvFunctions {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_new_packet) av_new_packet = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_frame_unref) av_frame_unref = nullptr;
    decltype(&::av_mallocz) av_mallocz = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    bool bLoaded = false;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function* function) {
    void* symbol = library ? dlsym(library, name) : nullptr;
    // The one way from a data pointer to a function pointer that dlsym's users have.
    std::memcpy(function, &symbol, sizeof(symbol));
    return symbol != nullptr;
}

const AvFunctions& Av() {
    static const AvFunctions functions = [] {
        AvFunctions f;
        const std::string codecName = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
        const std::string utilName = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
        void* util = dlopen(utilName.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* codec = dlopen(codecName.c_str(), RTLD_NOW | RTLD_LOCAL);
        f.bLoaded =
            Resolve(codec, "avcodec_find_decoder", &f.avcodec_find_decoder) &&
            Resolve(codec, "avcodec_alloc_context3", &f.avcodec_alloc_context3) &&
            Resolve(codec, "avcodec_open2", &f.avcodec_open2) &&
            Resolve(codec, "avcodec_free_context", &f.avcodec_free_context) &&
            Resolve(codec, "avcodec_flush_buffers", &f.avcodec_flush_buffers) &&
            Resolve(codec, "avcodec_send_packet", &f.avcodec_send_packet) &&
            Resolve(codec, "avcodec_receive_frame", &f.avcodec_receive_frame) &&
            Resolve(codec, "av_packet_alloc", &f.av_packet_alloc) &&
            Resolve(codec, "av_packet_free", &f.av_packet_free) && Resolve(codec, "av_new_packet", &f.av_new_packet) &&
            Resolve(codec, "av_packet_unref", &f.av_packet_unref) &&
            Resolve(util, "av_frame_alloc", &f.av_frame_alloc) && Resolve(util, "av_frame_free", &f.av_frame_free) &&
            Resolve(util, "av_frame_unref", &f.av_frame_unref) && Resolve(util, "av_mallocz", &f.av_mallocz) &&
            Resolve(util, "av_log_set_level", &f.av_log_set_level);
        return f;
    }();
    return functions;
}

// A raw AAC frame holds at most 6144 bits per channel; eight channels fit in this.
const size_t kLongestFrame = 8192;

class AvAacFrameLengths : public AacFrameLengths {
public:
    ~AvAacFrameLengths() override {
        Av().av_frame_free(&m_pFrame);
        Av().av_packet_free(&m_pPacket);
        Av().avcodec_free_context(&m_pContext);
    }

    bool Open(const std::vector<unsigned char>& config) {
        const AVCodec* codec = Av().avcodec_find_decoder(AV_CODEC_ID_AAC);
        m_pContext = codec ? Av().avcodec_alloc_context3(codec) : nullptr;
        m_pPacket = Av().av_packet_alloc();
        m_pFrame = Av().av_frame_alloc();
        if (!m_pContext || !m_pPacket || !m_pFrame || config.empty()) return false;
        m_pContext->extradata = static_cast<uint8_t*>(Av().av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_pContext->extradata) return false;
        std::memcpy(m_pContext->extradata, config.data(), config.size());
        m_pContext->extradata_size = static_cast<int>(config.size());
        if (Av().avcodec_open2(m_pContext, codec, nullptr) < 0) return false;
        m_nChannels = m_pContext->ch_layout.nb_channels;
        return m_nChannels > 0;
    }

    // The decoder takes one frame from a packet and keeps the rest for the next; each
    // frame records the packet size it was decoded from, so two frames give the first
    // one's length.
    std::optional<uint32_t> LengthAt(const unsigned char* data, const unsigned char* end) override {
        const size_t size = std::min(kLongestFrame, static_cast<size_t>(end - data));
        long long rest = 0;
        m_bFollowed = false;
        if (!Decode(data, size, &rest)) return std::nullopt;
        m_bFollowed = rest > 0 && rest < static_cast<long long>(size);
        if (m_bFollowed) return static_cast<uint32_t>(size - static_cast<size_t>(rest));
        // What follows is no AAC frame (the last frame of a run): the frame's length is
        // then the shortest packet it decodes from, as a cut frame is refused.
        size_t low = 1, high = size;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (Decode(data, middle, nullptr))
                high = middle;
            else
                low = middle + 1;
        }
        if (!Decode(data, low, nullptr)) return std::nullopt;  // a frame cut by the end of the data
        return static_cast<uint32_t>(low);
    }

    bool LastFollowedByFrame() const override { return m_bFollowed; }

private:
    // Whether a frame decodes from the first `size` bytes; `rest` gets the packet size the
    // second frame was decoded from, 0 when there was none.
    bool Decode(const unsigned char* data, size_t size, long long* rest) {
        Av().avcodec_flush_buffers(m_pContext);
        if (Av().av_new_packet(m_pPacket, static_cast<int>(size)) < 0) return false;
        std::memcpy(m_pPacket->data, data, size);
        const int sent = Av().avcodec_send_packet(m_pContext, m_pPacket);
        Av().av_packet_unref(m_pPacket);
        if (sent < 0 || Av().avcodec_receive_frame(m_pContext, m_pFrame) < 0) return false;
        // Other bytes can parse as a frame that reconfigures the channels; the track's
        // frames keep its layout.
        const bool same = m_pFrame->ch_layout.nb_channels == m_nChannels && m_pFrame->nb_samples > 0;
        Av().av_frame_unref(m_pFrame);
        if (!same) return false;
        if (!rest) return true;
        *rest = 0;
        if (Av().avcodec_receive_frame(m_pContext, m_pFrame) >= 0) *rest = m_pFrame->pkt_size;
        Av().av_frame_unref(m_pFrame);
        return true;
    }

private:
    AVCodecContext* m_pContext = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;
    int m_nChannels = 0;
    bool m_bFollowed = false;
};

}  // namespace

bool AacFrameLengths::Available() { return Av().bLoaded; }

std::unique_ptr<AacFrameLengths> AacFrameLengths::Open(const std::vector<unsigned char>& audioSpecificConfig) {
    if (!Av().bLoaded) return nullptr;
    Av().av_log_set_level(AV_LOG_QUIET);
    auto lengths = std::make_unique<AvAacFrameLengths>();
    if (!lengths->Open(audioSpecificConfig)) return nullptr;
    return lengths;
}

#else

bool AacFrameLengths::Available() { return false; }

std::unique_ptr<AacFrameLengths> AacFrameLengths::Open(const std::vector<unsigned char>&) { return nullptr; }

#endif

}  // namespace recover
