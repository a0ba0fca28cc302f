// Raw AAC frames have no length field and no sync word; the only sure way to their end
// is to parse their syntax. libavcodec's decoder does that and tells, through each
// frame's packet size, how many bytes a frame took. Without libavcodec raw AAC cannot be
// split and is reported unplaced.
#include "recover/audio_frames.h"

#ifdef MP4RECOVER_WITH_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}
#include <algorithm>
#include <cstring>
#endif

namespace recover {

#ifdef MP4RECOVER_WITH_LIBAVCODEC

namespace {

// A raw AAC frame holds at most 6144 bits per channel; eight channels fit in this.
const size_t kLongestFrame = 8192;

class AvAacFrameLengths : public AacFrameLengths {
public:
    ~AvAacFrameLengths() override {
        av_frame_free(&m_pFrame);
        av_packet_free(&m_pPacket);
        avcodec_free_context(&m_pContext);
    }

    bool Open(const std::vector<unsigned char>& config) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        m_pContext = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_pPacket = av_packet_alloc();
        m_pFrame = av_frame_alloc();
        if (!m_pContext || !m_pPacket || !m_pFrame || config.empty()) return false;
        m_pContext->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_pContext->extradata) return false;
        std::memcpy(m_pContext->extradata, config.data(), config.size());
        m_pContext->extradata_size = static_cast<int>(config.size());
        if (avcodec_open2(m_pContext, codec, nullptr) < 0) return false;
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
        avcodec_flush_buffers(m_pContext);
        if (av_new_packet(m_pPacket, static_cast<int>(size)) < 0) return false;
        std::memcpy(m_pPacket->data, data, size);
        const int sent = avcodec_send_packet(m_pContext, m_pPacket);
        av_packet_unref(m_pPacket);
        if (sent < 0 || avcodec_receive_frame(m_pContext, m_pFrame) < 0) return false;
        // Other bytes can parse as a frame that reconfigures the channels; the track's
        // frames keep its layout.
        const bool same = m_pFrame->ch_layout.nb_channels == m_nChannels && m_pFrame->nb_samples > 0;
        av_frame_unref(m_pFrame);
        if (!same) return false;
        if (!rest) return true;
        *rest = 0;
        if (avcodec_receive_frame(m_pContext, m_pFrame) >= 0) *rest = m_pFrame->pkt_size;
        av_frame_unref(m_pFrame);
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

bool AacFrameLengths::Available() { return true; }

std::unique_ptr<AacFrameLengths> AacFrameLengths::Open(const std::vector<unsigned char>& audioSpecificConfig) {
    av_log_set_level(AV_LOG_QUIET);
    auto lengths = std::make_unique<AvAacFrameLengths>();
    if (!lengths->Open(audioSpecificConfig)) return nullptr;
    return lengths;
}

#else

bool AacFrameLengths::Available() { return false; }

std::unique_ptr<AacFrameLengths> AacFrameLengths::Open(const std::vector<unsigned char>&) { return nullptr; }

#endif

}  // namespace recover
