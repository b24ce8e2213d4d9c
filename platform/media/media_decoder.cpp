/*
 * Decodes one media file with FFmpeg into a queue of sound and picture chunks on a clock that
 * starts at 0. Open picks the streams, opens their codecs and works out start time, length and
 * frame rate. Next then repeats Step, which handles one packet or makes one piece of silence,
 * until a chunk is queued or the end is reached. A seek lands at or before its target, and the
 * trimming limits set by ResetPositionState drop what comes too early. FrameAt drives the same
 * demuxer and codec past the queue, so a Seek has to follow it.
 */
#include "platform/media/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/base/velkin_error.h"

namespace velkin::media {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "MediaDecoder";
// In sample frames, about 93 ms at 44.1 kHz.
constexpr size_t kSilenceChunk = 4096;
// A stream that keeps failing without a single decoded frame is not media.
constexpr int kMaxBadPackets = 500;

// FFmpeg's warnings about odd but playable files are not the user's business.
void QuietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// WAV, MP3, WMA/ASF, AVI, MPEG (program and transport streams, elementary video), MP4/MOV/M4A,
// Ogg, FLAC, and the still pictures a sequence may show.
constexpr char kAllowedDemuxers[] =
    "wav,mp3,asf,avi,mpeg,mpegts,mpegvideo,mov,ogg,flac,"
    "image2,png_pipe,jpeg_pipe,bmp_pipe,gif";

// Opens a local file only: the "file:" prefix stops a name that looks like a URL from being one,
// and the protocol list stops playlists inside media containers from reaching elsewhere.
AVFormatContext* OpenInput(const fs::path& path) {
  QuietLogs();
  std::error_code ec;
  // Folders fail this test as well as missing files, and ec keeps the check from throwing a
  // filesystem error of its own.
  if (!fs::is_regular_file(path, ec)) {
    throw VelkinError(err::kFileNotFound, kSource, "File not found: " + path.string());
  }
  AVFormatContext* fmt = nullptr;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // Only the containers the suite plays: playlists and lists of files (HLS, concat, ...) are
  // media files too for FFmpeg, and would read other files named inside them.
  av_dict_set(&opts, "format_whitelist", kAllowedDemuxers, 0);
  const std::string url = "file:" + path.string();
  int r = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and on
  // failure. A failed open has already freed fmt itself.
  av_dict_free(&opts);
  if (r < 0) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      "Cannot open media " + path.string() + ": " + AvError(r));
  }
  // Some containers, MPEG streams among them, have no header that describes their streams, so
  // FFmpeg reads ahead to learn sizes and rates. From here on fmt is open and has to be closed on
  // failure; on success the caller owns it.
  r = avformat_find_stream_info(fmt, nullptr);
  if (r < 0) {
    avformat_close_input(&fmt);
    throw VelkinError(err::kBadFileFormat, kSource,
                      "Cannot read media " + path.string() + ": " + AvError(r));
  }
  return fmt;
}

// Every failure gives null instead of an exception, so Open can drop one stream and go on with the
// other.
AVCodecContext* OpenCodec(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (ctx == nullptr) return nullptr;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  ctx->pkt_timebase = stream->time_base;
  // 0 lets FFmpeg choose the number of threads. Threaded codecs hold frames back, which is one
  // reason for the draining at the end of the file.
  ctx->thread_count = 0;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

struct MediaDecoder::Impl {
  AVFormatContext* fmt = nullptr;
  int audio_index = -1;
  int video_index = -1;
  AVCodecContext* actx = nullptr;
  AVCodecContext* vctx = nullptr;
  SwrContext* swr = nullptr;
  // The input format that swr was built for; ConvertAudio compares each frame with it.
  AVChannelLayout swr_in_layout{};
  int swr_in_rate = 0;
  int swr_in_format = -1;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  fs::path path;
  bool decode_video = true;

  double start_time = 0.0;  // seconds of the container's first timestamp
  double duration = 0.0;
  double frame_rate = 25.0;

  // Chunks decoded but not yet handed out: one packet can give several or none.
  std::deque<Chunk> pending;
  // No more packets will be read, though made-up silence may still follow; finished means that no
  // more chunks will come at all.
  bool demux_done = false;
  bool finished = false;
  // False until the first sound frame after opening or seeking has set next_audio_frame from its
  // timestamp.
  bool audio_anchored = false;
  int64_t next_audio_frame = 0;
  int64_t trim_before = 0;  // audio before this clock frame is dropped (after a seek)
  // Seconds of the seek target; pictures that end by then are not converted.
  double video_skip_before = 0.0;
  // Negative until a picture has been decoded since opening or seeking.
  double last_video_time = -1.0;
  // Failures in a row: a decoded frame of either stream sets it back to 0.
  int bad_packets = 0;

  // Sound made up for a video without a sound track.
  bool synth_audio = false;
  // Next clock frame of silence to make, running up to synth_end.
  int64_t synth_pos = 0;
  int64_t synth_end = 0;

  ~Impl() { Close(); }

  // Can be called repeatedly, also on a decoder that was never opened: each handle is tested first
  // and is null afterwards.
  void Close() {
    if (swr) swr_free(&swr);
    av_channel_layout_uninit(&swr_in_layout);
    swr_in_rate = 0;
    swr_in_format = -1;
    if (sws) {
      sws_freeContext(sws);
      // sws_freeContext gets the pointer by value, so it has to be cleared by hand; the other free
      // functions used here clear theirs.
      sws = nullptr;
    }
    if (actx) avcodec_free_context(&actx);
    if (vctx) avcodec_free_context(&vctx);
    if (fmt) avformat_close_input(&fmt);
    if (packet) av_packet_free(&packet);
    if (frame) av_frame_free(&frame);
    audio_index = video_index = -1;
    pending.clear();
  }

  // Timestamps count in units of the stream's time base and include the container's start. With a
  // base of 1/90000 and a start of 1.4 s, 135000 becomes 1.5 - 1.4 = 0.1 s.
  double StreamTime(const AVStream* st, int64_t ts) const {
    return static_cast<double>(ts) * av_q2d(st->time_base) - start_time;
  }

  void ConvertAudio(AVFrame* f) {
    AVChannelLayout in_layout{};
    // Some files give only a number of channels and no speaker layout, but the resampler needs
    // one, so the usual layout for that number is taken.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0) {
      av_channel_layout_default(&in_layout, std::max(f->ch_layout.nb_channels, 1));
    } else {
      av_channel_layout_copy(&in_layout, &f->ch_layout);
    }
    // Rate, sample format or layout can change in mid-stream, and a resampler works for one
    // combination only.
    if (swr == nullptr || swr_in_rate != f->sample_rate || swr_in_format != f->format ||
        av_channel_layout_compare(&swr_in_layout, &in_layout) != 0) {
      if (swr) swr_free(&swr);
      AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, kSampleRate, &in_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                              nullptr) < 0 ||
          swr_init(swr) < 0) {
        av_channel_layout_uninit(&in_layout);
        if (swr) swr_free(&swr);
        throw VelkinError(err::kBadFileFormat, kSource,
                          "Cannot convert the sound of " + path.string());
      }
      av_channel_layout_uninit(&swr_in_layout);
      av_channel_layout_copy(&swr_in_layout, &in_layout);
      swr_in_rate = f->sample_rate;
      swr_in_format = f->format;
    }
    av_channel_layout_uninit(&in_layout);
    // Only the first frame is placed by its timestamp: 0.5 s gives frame 22050. Later ones follow
    // by counting samples, so rounded timestamps can't open small gaps or overlaps. Without a
    // timestamp the sound is taken to start at the seek target.
    if (!audio_anchored) {
      const AVStream* st = fmt->streams[audio_index];
      const int64_t pts = f->best_effort_timestamp;
      next_audio_frame = pts != AV_NOPTS_VALUE
                             ? static_cast<int64_t>(std::llround(StreamTime(st, pts) * kSampleRate))
                             : trim_before;
      audio_anchored = true;
    }
    // An upper bound that includes samples the resampler still holds; the buffer is cut to the
    // real count after converting.
    const int capacity = swr_get_out_samples(swr, f->nb_samples);
    if (capacity <= 0) return;
    Chunk chunk;
    chunk.kind = Chunk::Kind::kAudio;
    chunk.audio.resize(static_cast<size_t>(capacity) * kChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.audio.data())};
    const int n = swr_convert(swr, out, capacity, const_cast<const uint8_t**>(f->extended_data),
                              f->nb_samples);
    // The resampler may keep a short input to itself and give it out with a later one.
    if (n <= 0) return;
    chunk.audio.resize(static_cast<size_t>(n) * kChannels);
    chunk.first_frame = next_audio_frame;
    next_audio_frame += n;
    PushAudio(std::move(chunk));
  }

  // Changing the rate, as from 48000 to 44100, keeps a few samples inside the resampler;
  // converting with null input brings them out. This has to follow the codec's last frames, which
  // still add to them.
  void FlushResampler() {
    if (swr == nullptr || !audio_anchored) return;
    const int capacity = swr_get_out_samples(swr, 0);
    if (capacity <= 0) return;
    Chunk chunk;
    chunk.kind = Chunk::Kind::kAudio;
    chunk.audio.resize(static_cast<size_t>(capacity) * kChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.audio.data())};
    const int n = swr_convert(swr, out, capacity, nullptr, 0);
    if (n <= 0) return;
    chunk.audio.resize(static_cast<size_t>(n) * kChannels);
    chunk.first_frame = next_audio_frame;
    next_audio_frame += n;
    PushAudio(std::move(chunk));
  }

  // Makes a seek exact to the frame. With a target of 44100, a chunk of 2048 frames starting at
  // 43008 loses 1092 and keeps 956, now starting at 44100. A chunk wholly before the target ends
  // up empty and is not queued.
  void PushAudio(Chunk chunk) {
    if (chunk.first_frame < trim_before) {
      const int64_t cut =
          std::min<int64_t>(trim_before - chunk.first_frame, static_cast<int64_t>(chunk.Frames()));
      chunk.audio.erase(chunk.audio.begin(), chunk.audio.begin() + cut * kChannels);
      chunk.first_frame += cut;
    }
    if (!chunk.audio.empty()) pending.push_back(std::move(chunk));
  }

  std::shared_ptr<VideoFrame> ToBgra(const AVFrame* f, double time) {
    if (f->width <= 0 || f->height <= 0) return nullptr;
    // The cached call keeps the context while size and format stay the same, and otherwise frees
    // it and returns another, so the result must replace sws.
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                               f->width, f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                               nullptr);
    if (sws == nullptr) return nullptr;
    auto out = std::make_shared<VideoFrame>();
    out->width = f->width;
    out->height = f->height;
    out->time = time;
    // Rows are packed without padding, so the stride is 4 bytes times the width: 640 by 480 takes
    // 2560 bytes a row and 1228800 in all. The cast makes the product a size_t before it can
    // overflow an int.
    out->bgra.resize(static_cast<size_t>(f->width) * f->height * 4);
    uint8_t* dst[1] = {out->bgra.data()};
    const int dst_stride[1] = {f->width * 4};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dst_stride);
    return out;
  }

  // Updates last_video_time, so it has to be called once for each decoded picture, in order, even
  // for one that is then skipped.
  double VideoTime(const AVFrame* f) {
    const AVStream* st = fmt->streams[video_index];
    double t = f->best_effort_timestamp != AV_NOPTS_VALUE ? StreamTime(st, f->best_effort_timestamp)
                                                          : last_video_time + 1.0 / frame_rate;
    // A timestamp that falls back by more than a second counts as a restart, and the clock runs
    // on: after 10.0 at 25 per second, 2.0 becomes 10.04. Smaller steps back are kept.
    if (last_video_time >= 0 && t < last_video_time - 1.0) t = last_video_time + 1.0 / frame_rate;
    last_video_time = t;
    return t;
  }

  void ReceiveAudio() {
    // A packet can hold several frames or complete none, so the codec is emptied until it has no
    // more to give.
    while (avcodec_receive_frame(actx, frame) == 0) {
      bad_packets = 0;
      ConvertAudio(frame);
      av_frame_unref(frame);
    }
  }

  void ReceiveVideo() {
    while (avcodec_receive_frame(vctx, frame) == 0) {
      bad_packets = 0;
      // A picture shows from t for one frame length. At 25 per second and a target of 2.0, one at
      // 1.96 ends just there and is skipped, while one at 1.98 is converted.
      const double t = VideoTime(frame);
      // Frames already replaced by a later one at the seek target are not worth converting.
      if (t + 1.0 / frame_rate > video_skip_before + 1e-9) {
        Chunk chunk;
        chunk.kind = Chunk::Kind::kVideo;
        chunk.video = ToBgra(frame, t);
        if (chunk.video) pending.push_back(std::move(chunk));
      }
      av_frame_unref(frame);
    }
  }

  void SendOrCount(AVCodecContext* ctx, const AVPacket* pkt) {
    const int r = avcodec_send_packet(ctx, pkt);
    // EAGAIN and EOF tell of the codec's state, not of bad data, so they don't count. Other
    // failures are passed over, so a damaged stretch doesn't end playback; the 501st in a row
    // throws.
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
      if (++bad_packets > kMaxBadPackets) {
        throw VelkinError(err::kBadFileFormat, kSource,
                          "Undecodable data in " + path.string() + ": " + AvError(r));
      }
    }
  }

  // After a picture at 2.0 s, silence is made up to 2.5 s, frame 110250. Before the first picture
  // last_video_time is -1, the limit is negative and none is made. Once the packets run out, the
  // rest follows up to synth_end; with picture decoding off, all of it comes then.
  bool WantSilence() const {
    if (!synth_audio || synth_pos >= synth_end) return false;
    // Keep the made-up sound a little ahead of the pictures, as a real track would be.
    return demux_done || synth_pos < static_cast<int64_t>((last_video_time + 0.5) * kSampleRate);
  }

  // Makes one move and may queue nothing, so Next calls it in a loop.
  void Step() {
    if (WantSilence()) {
      Chunk chunk;
      chunk.kind = Chunk::Kind::kAudio;
      chunk.first_frame = synth_pos;
      const size_t n = static_cast<size_t>(std::min<int64_t>(kSilenceChunk, synth_end - synth_pos));
      chunk.audio.assign(n * kChannels, 0);
      synth_pos += static_cast<int64_t>(n);
      PushAudio(std::move(chunk));
      return;
    }
    if (demux_done) {
      finished = true;
      return;
    }
    const int r = av_read_frame(fmt, packet);
    if (r < 0) {
      // End of file, or a read error: everything decoded so far is delivered, then the end.
      demux_done = true;
      // A null packet tells the codec that the input is over, and it gives out the frames it held
      // back for reordering or threading.
      if (actx) {
        avcodec_send_packet(actx, nullptr);
        ReceiveAudio();
        FlushResampler();
      }
      if (vctx) {
        avcodec_send_packet(vctx, nullptr);
        ReceiveVideo();
      }
      // Pictures can run past the stated length, or no length may be known; the silence is
      // stretched to the end of the last picture.
      if (synth_audio && last_video_time >= 0) {
        synth_end = std::max<int64_t>(
            synth_end, static_cast<int64_t>((last_video_time + 1.0 / frame_rate) * kSampleRate));
      }
      return;
    }
    try {
      if (packet->stream_index == audio_index && actx) {
        SendOrCount(actx, packet);
        ReceiveAudio();
      } else if (packet->stream_index == video_index && vctx) {
        SendOrCount(vctx, packet);
        ReceiveVideo();
      }
    } catch (...) {
      // av_read_frame hands over a reference with each packet, which has to be given back before
      // the exception goes on.
      av_packet_unref(packet);
      throw;
    }
    av_packet_unref(packet);
  }

  // Call this only after the demuxer has been moved, since it sets the state for reading on from
  // there. Flushing also lets a codec that was drained at the end of the file accept packets
  // again, and freeing the resampler drops samples from the old position.
  void ResetPositionState(int64_t frame_pos) {
    pending.clear();
    demux_done = false;
    finished = false;
    audio_anchored = false;
    trim_before = frame_pos;
    next_audio_frame = frame_pos;
    video_skip_before = FramesToSeconds(frame_pos);
    last_video_time = -1.0;
    synth_pos = frame_pos;
    bad_packets = 0;
    if (swr) swr_free(&swr);
    swr_in_rate = 0;
    if (actx) avcodec_flush_buffers(actx);
    if (vctx) avcodec_flush_buffers(vctx);
  }

  void SeekTo(int64_t frame_pos) {
    const double seconds = FramesToSeconds(std::max<int64_t>(frame_pos, 0));
    // Seek on a stream of our own with the time rounded down: FFmpeg's default rounds to the
    // nearest stream tick, which can land one picture after the target.
    const int stream = video_index >= 0 ? video_index : audio_index;
    // For 1.99 s and a time base of 1/25 the tick is 49.75: rounding down gives 49, while the
    // nearest, 50, would lie past the target. start_time is added because the file's own
    // timestamps include it.
    const int64_t ts =
        av_rescale_q_rnd(static_cast<int64_t>((seconds + start_time) * AV_TIME_BASE),
                         AV_TIME_BASE_Q, fmt->streams[stream]->time_base, AV_ROUND_DOWN);
    if (av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      // No index to seek by: read again from the start and let the trimming find the spot.
      const int64_t start = static_cast<int64_t>(start_time * AV_TIME_BASE);
      // With stream -1 the time is in AV_TIME_BASE units. If that fails too, the last try goes to
      // byte 0 of the file.
      if (av_seek_frame(fmt, -1, start, AVSEEK_FLAG_BACKWARD) < 0) {
        avformat_seek_file(fmt, -1, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BYTE);
      }
    }
    ResetPositionState(frame_pos);
  }
};

MediaDecoder::MediaDecoder() : impl_(std::make_unique<Impl>()) {}
MediaDecoder::~MediaDecoder() = default;

void MediaDecoder::Open(const fs::path& path, bool decode_video) {
  Close();
  Impl& d = *impl_;
  d.path = path;
  d.decode_video = decode_video;
  d.fmt = OpenInput(path);
  d.audio_index = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  int video = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Cover art inside a music file is not a video.
  if (video >= 0 && (d.fmt->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) video = -1;
  d.video_index = video;
  if (d.audio_index >= 0) {
    d.actx = OpenCodec(d.fmt->streams[d.audio_index]);
    // A stream whose codec can't be opened counts as absent, so a video with unknown sound gets
    // silence instead.
    if (d.actx == nullptr) d.audio_index = -1;
  }
  if (d.video_index >= 0) {
    d.vctx = OpenCodec(d.fmt->streams[d.video_index]);
    if (d.vctx == nullptr) d.video_index = -1;
  }
  if (d.audio_index < 0 && d.video_index < 0) {
    Close();
    throw VelkinError(err::kBadFileFormat, kSource,
                      "No sound or pictures that can be decoded in " + path.string());
  }
  // Done only after the check above, so a silent video can be opened for its sound. video_index
  // stays set: HasVideo, the size and the frame rate still answer, while Step passes over the
  // picture packets.
  if (!decode_video && d.vctx) avcodec_free_context(&d.vctx);
  d.start_time = d.fmt->start_time != AV_NOPTS_VALUE
                     ? static_cast<double>(d.fmt->start_time) / AV_TIME_BASE
                     : 0.0;
  if (d.fmt->duration != AV_NOPTS_VALUE && d.fmt->duration > 0) {
    d.duration = static_cast<double>(d.fmt->duration) / AV_TIME_BASE;
  } else {
    // The container gives no length, so the longest stream decides.
    for (unsigned i = 0; i < d.fmt->nb_streams; ++i) {
      const AVStream* st = d.fmt->streams[i];
      if (st->duration != AV_NOPTS_VALUE) {
        d.duration = std::max(d.duration, st->duration * av_q2d(st->time_base));
      }
    }
  }
  if (d.video_index >= 0) {
    const AVStream* st = d.fmt->streams[d.video_index];
    AVRational r = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // Rates outside 0.5 to 1000 are taken for nonsense and leave frame_rate as it was.
    if (r.num > 0 && r.den > 0 && av_q2d(r) > 0.5 && av_q2d(r) < 1000) d.frame_rate = av_q2d(r);
  }
  d.synth_audio = d.audio_index < 0;
  d.synth_end = d.synth_audio ? SecondsToFrames(d.duration) : 0;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  d.ResetPositionState(0);
}

void MediaDecoder::Close() { impl_->Close(); }
bool MediaDecoder::IsOpen() const { return impl_->fmt != nullptr; }
double MediaDecoder::Duration() const { return impl_->duration; }
bool MediaDecoder::HasAudio() const { return impl_->audio_index >= 0; }
bool MediaDecoder::HasVideo() const { return impl_->video_index >= 0; }
double MediaDecoder::FrameRate() const { return impl_->frame_rate; }

// Read from the stream's parameters, not from the codec, so it also works when pictures are not
// decoded.
int MediaDecoder::VideoWidth() const {
  return impl_->video_index >= 0 ? impl_->fmt->streams[impl_->video_index]->codecpar->width : 0;
}
int MediaDecoder::VideoHeight() const {
  return impl_->video_index >= 0 ? impl_->fmt->streams[impl_->video_index]->codecpar->height : 0;
}

void MediaDecoder::Seek(int64_t frame) {
  if (!IsOpen()) return;
  impl_->SeekTo(frame);
}

MediaDecoder::Chunk MediaDecoder::Next() {
  Impl& d = *impl_;
  // An empty Chunk has the kind kEnd, so a closed decoder and one at its end both answer this way,
  // however often they are asked.
  if (!IsOpen()) return {};
  while (d.pending.empty() && !d.finished) d.Step();
  if (d.pending.empty()) return {};
  Chunk chunk = std::move(d.pending.front());
  d.pending.pop_front();
  return chunk;
}

std::shared_ptr<VideoFrame> MediaDecoder::FrameAt(double seconds) {
  Impl& d = *impl_;
  if (!IsOpen() || d.vctx == nullptr) return nullptr;
  d.SeekTo(SecondsToFrames(std::max(seconds, 0.0)));
  AVFrame* kept = av_frame_alloc();
  double kept_time = 0.0;
  bool have_kept = false;
  bool past = false;
  // Keeps the newest picture that is not later than the time asked for, until a later one proves
  // it was the one showing. At 25 per second and 1.99 s, 1.96 is kept, 2.00 sets past, and 1.96 is
  // returned.
  auto take = [&]() {
    while (!past && avcodec_receive_frame(d.vctx, d.frame) == 0) {
      d.bad_packets = 0;
      const double t = d.VideoTime(d.frame);
      if (have_kept && t > seconds + 1e-6) {
        past = true;
      } else {
        // av_frame_move_ref hands over the picture without copying it and needs an empty
        // destination, so the older one is released first.
        av_frame_unref(kept);
        av_frame_move_ref(kept, d.frame);
        kept_time = t;
        have_kept = true;
        past = t > seconds + 1e-6;  // the very first frame starts after the time asked for
      }
      av_frame_unref(d.frame);
    }
  };
  try {
    while (!past) {
      const int r = av_read_frame(d.fmt, d.packet);
      if (r < 0) {
        // Near the end no later picture may come, so those still held in the codec are taken
        // before settling on the last one kept.
        avcodec_send_packet(d.vctx, nullptr);
        take();
        break;
      }
      if (d.packet->stream_index == d.video_index) {
        d.SendOrCount(d.vctx, d.packet);
        take();
      }
      av_packet_unref(d.packet);
    }
  } catch (...) {
    av_packet_unref(d.packet);
    av_frame_free(&kept);
    throw;
  }
  // Only the chosen picture is converted to BGRA; the ones decoded on the way to it are not.
  std::shared_ptr<VideoFrame> out = have_kept ? d.ToBgra(kept, kept_time) : nullptr;
  av_frame_free(&kept);
  d.demux_done = true;  // the read position is spent; the caller seeks again
  return out;
}

// Reads the size from the stream's parameters without opening a codec. Unlike Open it accepts
// cover art, so a music file with a cover gives the cover's size. Width and height are set only on
// success.
void MediaDecoder::PixelSize(const fs::path& path, int* width, int* height) {
  AVFormatContext* fmt = OpenInput(path);
  const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int w = video >= 0 ? fmt->streams[video]->codecpar->width : 0;
  const int h = video >= 0 ? fmt->streams[video]->codecpar->height : 0;
  avformat_close_input(&fmt);
  if (w <= 0 || h <= 0) {
    throw VelkinError(err::kBadFileFormat, kSource, "No picture in " + path.string());
  }
  *width = w;
  *height = h;
}

}  // namespace velkin::media
