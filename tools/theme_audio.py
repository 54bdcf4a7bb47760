"""Small synthesiser and sound file writers for the theme generator.

Sounds are sums of decaying sine partials with a short attack, so they start
and end at silence and never click. The writers emit the plain headers the
sound player reads: RIFF WAVE (PCM), AIFF (COMM + SSND) and Sun audio
(u-law or 16-bit linear).
"""

import math
import os
import struct


def tone(rate, dur, freq, amp=0.5, decay=8.0, attack=0.004, glide_to=None,
         partials=((1.0, 1.0),), start=0.0):
    """One voice: partials are (frequency ratio, relative level) pairs.

    `decay` is the exponential decay rate per second; `glide_to` sweeps the
    frequency linearly over the voice's length. Returns (start, samples).
    """
    n = int(rate * dur)
    out = [0.0] * n
    phases = [0.0] * len(partials)
    norm = sum(level for _, level in partials)
    for i in range(n):
        t = i / rate
        f = freq if glide_to is None else freq + (glide_to - freq) * (i / n)
        env = math.exp(-decay * t) * min(1.0, t / attack) if attack > 0 else math.exp(-decay * t)
        # a 5 ms release so the tail always ends at exactly zero
        tail = (n - i) / (rate * 0.005)
        env *= min(1.0, tail)
        v = 0.0
        for k, (ratio, level) in enumerate(partials):
            phases[k] += 2 * math.pi * f * ratio / rate
            v += level * math.sin(phases[k])
        out[i] = amp * env * v / norm
    return (start, out)


def mix(rate, dur, voices):
    n = int(rate * dur)
    out = [0.0] * n
    for start, samples in voices:
        offset = int(start * rate)
        for i, v in enumerate(samples):
            if offset + i < n:
                out[offset + i] += v
    peak = max(1e-9, max(abs(v) for v in out))
    if peak > 0.95:
        out = [v * 0.95 / peak for v in out]
    return out


def _pcm16(samples):
    return [max(-32768, min(32767, int(round(v * 32767)))) for v in samples]


def ulaw(sample):
    """G.711 u-law code of one 16-bit linear sample."""
    bias, clip = 0x84, 32635
    sign = 0x80 if sample < 0 else 0
    mag = min(clip, -sample if sample < 0 else sample) + bias
    exponent = 7
    mask = 0x4000
    while exponent > 0 and not (mag & mask):
        exponent -= 1
        mask >>= 1
    mantissa = (mag >> (exponent + 3)) & 0x0F
    return ~(sign | (exponent << 4) | mantissa) & 0xFF


def write_wav(path, rate, samples, bits=16, channels=1):
    pcm = _pcm16(samples)
    if channels == 2:
        # a slight delay on the right channel widens the sound without
        # changing its level
        d = int(rate * 0.0007)
        pcm = [v for i in range(len(pcm)) for v in (pcm[i], pcm[i - d] if i >= d else 0)]
    if bits == 8:
        data = bytes(max(0, min(255, int(round(v / 256)) + 128)) for v in pcm)
    else:
        data = struct.pack("<%dh" % len(pcm), *pcm)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if len(data) % 2:
        body += b"\0"
    _write(path, b"RIFF" + struct.pack("<I", len(body)) + body)


def _extended(value):
    """80-bit IEEE 754 extended encoding of a positive integer rate."""
    exponent = value.bit_length() - 1
    mantissa = value << (63 - exponent)
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def write_aiff(path, rate, samples):
    pcm = _pcm16(samples)
    data = struct.pack(">%dh" % len(pcm), *pcm)
    comm = struct.pack(">hIh", 1, len(pcm), 16) + _extended(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    if len(ssnd) % 2:
        body += b"\0"
    _write(path, b"FORM" + struct.pack(">I", len(body)) + body)


def write_au(path, rate, samples, encoding="ulaw"):
    pcm = _pcm16(samples)
    if encoding == "ulaw":
        code, data = 1, bytes(ulaw(v) for v in pcm)
    else:
        code, data = 3, struct.pack(">%dh" % len(pcm), *pcm)
    # six header words and the customary four-byte annotation field
    header = struct.pack(">4sIIIII4x", b".snd", 28, len(data), code, rate, 1)
    _write(path, header + data)


def _write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
