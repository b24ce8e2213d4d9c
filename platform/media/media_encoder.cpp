/*
 * Turns BGRA pictures and 16-bit stereo sound into one container file through FFmpeg. Open builds
 * the muxer, encoders and converters and writes the header; WriteVideo and WriteAudio convert
 * their input and pass it to Send, which drains finished packets into the muxer; Finish flushes
 * the encoders and writes the trailer. Impl owns the FFmpeg objects these steps share, and its
 * Close releases them. There is no lock, so calls on one encoder must not overlap.
 */
#include "platform/media/media_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <mutex>
#include <string>

#include "platform/base/velkin_error.h"

namespace velkin::media {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "MediaEncoder";

[[noreturn]] void Fail(const std::string& what, int code = 0) {
  std::string text = what;
  if (code < 0) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    text += std::string(": ") + buf;
  }
  throw VelkinError(err::kPathFileAccess, kSource, text);
}

}  // namespace

// The streams belong to fmt and are freed with it, so Close frees no stream by itself. A throw
// halfway through Open leaves some pointers set and others null, which Close accepts.
struct MediaEncoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* vctx = nullptr;
  AVCodecContext* actx = nullptr;
  AVStream* vstream = nullptr;
  AVStream* astream = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* vframe = nullptr;
  AVFrame* aframe = nullptr;
  AVPacket* packet = nullptr;
  int audio_frame_size = 1152;
  int64_t audio_pts = 0;
  int64_t last_video_index = -1;
  bool header_written = false;

  ~Impl() { Close(); }

  void Close() {
    if (sws) {
      sws_freeContext(sws);
      sws = nullptr;
    }
    if (swr) swr_free(&swr);
    if (fifo) {
      av_audio_fifo_free(fifo);
      fifo = nullptr;
    }
    if (vframe) av_frame_free(&vframe);
    if (aframe) av_frame_free(&aframe);
    if (packet) av_packet_free(&packet);
    if (vctx) avcodec_free_context(&vctx);
    if (actx) avcodec_free_context(&actx);
    if (fmt) {
      // The output file is closed first, because freeing the format context does not close pb.
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
      fmt = nullptr;
    }
    header_written = false;
  }

  // Moves the packets the encoder has ready into the muxer. EAGAIN means it wants more input and
  // EOF that its flush is complete; both end the loop normally.
  void Drain(AVCodecContext* ctx, AVStream* st) {
    while (true) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) Fail("Encoding failed", r);
      // The muxer may pick its own time base when the header is written, so stamps are converted:
      // 5 in units of 1/25 s becomes 200 in units of 1/1000 s.
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      const int w = av_interleaved_write_frame(fmt, packet);
      if (w < 0) Fail("Writing failed", w);
    }
  }

  // A null frame starts the encoder's flush, after which Drain runs until EOF.
  void Send(AVCodecContext* ctx, AVStream* st, AVFrame* f) {
    const int r = avcodec_send_frame(ctx, f);
    if (r < 0 && r != AVERROR_EOF) Fail("Encoding failed", r);
    Drain(ctx, st);
  }

  // Cuts the FIFO into frames of audio_frame_size. With 2500 samples waiting and a size of 1152,
  // two frames go out and 196 samples stay for the next call; when final is true they leave as a
  // short last frame.
  void EncodeAudioFrames(bool final) {
    while (av_audio_fifo_size(fifo) >= audio_frame_size ||
           (final && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(audio_frame_size, av_audio_fifo_size(fifo));
      // The encoder may still hold a reference to the previous buffer, so each frame gets a new
      // one.
      av_frame_unref(aframe);
      aframe->nb_samples = n;
      aframe->format = actx->sample_fmt;
      aframe->sample_rate = actx->sample_rate;
      av_channel_layout_copy(&aframe->ch_layout, &actx->ch_layout);
      if (av_frame_get_buffer(aframe, 0) < 0) Fail("Out of memory");
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), n);
      aframe->pts = audio_pts;
      audio_pts += n;
      Send(actx, astream, aframe);
    }
  }
};

MediaEncoder::MediaEncoder() : impl_(std::make_unique<Impl>()) {}
MediaEncoder::~MediaEncoder() = default;

void MediaEncoder::Open(const fs::path& path, const EncoderSettings& s) {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
  Impl& d = *impl_;
  d.Close();
  // The explicit protocol keeps a colon in the path from being read as the end of a protocol name.
  const std::string url = "file:" + path.string();
  int r = avformat_alloc_output_context2(&d.fmt, nullptr, s.container.c_str(), url.c_str());
  if (r < 0 || d.fmt == nullptr) Fail("Unknown container " + s.container, r);
  d.packet = av_packet_alloc();

  if (!s.video_codec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(s.video_codec.c_str());
    if (codec == nullptr) Fail("No encoder " + s.video_codec);
    d.vstream = avformat_new_stream(d.fmt, nullptr);
    d.vctx = avcodec_alloc_context3(codec);
    d.vctx->width = s.width;
    d.vctx->height = s.height;
    // One tick is one frame, so the picture index can serve directly as the time stamp.
    d.vctx->time_base = AVRational{1, s.fps};
    d.vctx->framerate = AVRational{s.fps, 1};
    d.vctx->gop_size = s.gop;
    d.vctx->pix_fmt = codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (s.video_quality > 0) {
      d.vctx->flags |= AV_CODEC_FLAG_QSCALE;
      // FFmpeg takes the quantiser in lambda units of 118 per step, so a quality of 3 gives 354.
      d.vctx->global_quality = FF_QP2LAMBDA * s.video_quality;
    }
    // Must be set before avcodec_open2, which then puts the codec headers in extradata for the
    // container.
    if (d.fmt->oformat->flags & AVFMT_GLOBALHEADER) d.vctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(d.vctx, codec, nullptr);
    if (r < 0) Fail("Cannot open encoder " + s.video_codec, r);
    avcodec_parameters_from_context(d.vstream->codecpar, d.vctx);
    d.vstream->time_base = d.vctx->time_base;
    d.vstream->avg_frame_rate = d.vctx->framerate;
    d.vframe = av_frame_alloc();
    d.vframe->format = d.vctx->pix_fmt;
    d.vframe->width = s.width;
    d.vframe->height = s.height;
    if (av_frame_get_buffer(d.vframe, 0) < 0) Fail("Out of memory");
  }

  if (!s.audio_codec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(s.audio_codec.c_str());
    if (codec == nullptr) Fail("No encoder " + s.audio_codec);
    d.astream = avformat_new_stream(d.fmt, nullptr);
    d.actx = avcodec_alloc_context3(codec);
    d.actx->sample_rate = s.sample_rate;
    av_channel_layout_default(&d.actx->ch_layout, s.channels);
    d.actx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    d.actx->bit_rate = s.audio_bit_rate;
    d.actx->time_base = AVRational{1, s.sample_rate};
    if (d.fmt->oformat->flags & AVFMT_GLOBALHEADER) d.actx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(d.actx, codec, nullptr);
    if (r < 0) Fail("Cannot open encoder " + s.audio_codec, r);
    avcodec_parameters_from_context(d.astream->codecpar, d.actx);
    d.astream->time_base = d.actx->time_base;
    // A frame_size of 0 means the encoder accepts any length.
    d.audio_frame_size = d.actx->frame_size > 0 ? d.actx->frame_size : 1152;
    AVChannelLayout in_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&d.swr, &d.actx->ch_layout, d.actx->sample_fmt, s.sample_rate,
                            &in_layout, AV_SAMPLE_FMT_S16, kSampleRate, 0, nullptr) < 0 ||
        swr_init(d.swr) < 0) {
      Fail("Cannot set up the sound conversion");
    }
    d.fifo = av_audio_fifo_alloc(d.actx->sample_fmt, s.channels, d.audio_frame_size * 4);
    d.aframe = av_frame_alloc();
  }

  if (!(d.fmt->oformat->flags & AVFMT_NOFILE)) {
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    r = avio_open2(&d.fmt->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) Fail("Cannot create " + path.string(), r);
  }
  r = avformat_write_header(d.fmt, nullptr);
  if (r < 0) Fail("Cannot write the header of " + path.string(), r);
  d.header_written = true;
  d.audio_pts = 0;
  d.last_video_index = -1;
}

// An index that does not rise is dropped without an error: after 7, a second 7 or a 6 is ignored.
void MediaEncoder::WriteVideo(const VideoFrame& frame, int64_t index) {
  Impl& d = *impl_;
  if (d.vctx == nullptr || index <= d.last_video_index) return;
  d.sws =
      sws_getCachedContext(d.sws, frame.width, frame.height, AV_PIX_FMT_BGRA, d.vctx->width,
                           d.vctx->height, d.vctx->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (d.sws == nullptr) Fail("Cannot convert the picture");
  // The encoder may still reference the buffer of the last picture; if so, this gives the frame
  // its own copy before the scaler overwrites it.
  if (av_frame_make_writable(d.vframe) < 0) Fail("Out of memory");
  const uint8_t* src[1] = {frame.bgra.data()};
  const int src_stride[1] = {frame.width * 4};
  sws_scale(d.sws, src, src_stride, 0, frame.height, d.vframe->data, d.vframe->linesize);
  d.vframe->pts = index;
  if (d.vctx->flags & AV_CODEC_FLAG_QSCALE) d.vframe->quality = d.vctx->global_quality;
  d.last_video_index = index;
  d.Send(d.vctx, d.vstream, d.vframe);
}

// Converts to the encoder's rate, layout and sample format and queues the result; only full
// encoder frames are encoded here, and the rest waits in the FIFO.
void MediaEncoder::WriteAudio(const int16_t* interleaved, size_t frames) {
  Impl& d = *impl_;
  if (d.actx == nullptr || frames == 0) return;
  const int out_max = swr_get_out_samples(d.swr, static_cast<int>(frames));
  AVFrame* tmp = av_frame_alloc();
  tmp->nb_samples = out_max;
  tmp->format = d.actx->sample_fmt;
  av_channel_layout_copy(&tmp->ch_layout, &d.actx->ch_layout);
  if (out_max <= 0 || av_frame_get_buffer(tmp, 0) < 0) {
    av_frame_free(&tmp);
    return;
  }
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(interleaved)};
  const int n = swr_convert(d.swr, tmp->data, out_max, in, static_cast<int>(frames));
  if (n > 0) av_audio_fifo_write(d.fifo, reinterpret_cast<void**>(tmp->data), n);
  av_frame_free(&tmp);
  d.EncodeAudioFrames(false);
}

// The FIFO's remainder must be encoded before the null frame, as an encoder takes no more input
// once flushed, and the trailer must follow the last packet. A second call after success throws,
// since Close has cleared header_written.
void MediaEncoder::Finish() {
  Impl& d = *impl_;
  if (!d.header_written) Fail("Nothing to finish");
  if (d.actx) {
    d.EncodeAudioFrames(true);
    d.Send(d.actx, d.astream, nullptr);
  }
  if (d.vctx) d.Send(d.vctx, d.vstream, nullptr);
  const int r = av_write_trailer(d.fmt);
  if (r < 0) Fail("Cannot finish the file", r);
  // Buffered bytes may fail only when flushed, so the error is checked before the file counts as
  // finished.
  if (d.fmt->pb) {
    avio_flush(d.fmt->pb);
    if (d.fmt->pb->error < 0) Fail("Writing failed", d.fmt->pb->error);
  }
  d.Close();
}

void MediaEncoder::Abort() { impl_->Close(); }

}  // namespace velkin::media
