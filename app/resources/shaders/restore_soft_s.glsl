// Velmora's own restore pass (soft S): an edge-aware unsharp mask on luma that lifts soft lines
// without sharpening flat areas. Written for this application.
//!HOOK LUMA
//!BIND HOOKED
//!DESC velmora restore soft S

#define STRENGTH 0.5
#define RADIUS 1.0

vec4 hook() {
    float c = HOOKED_tex(HOOKED_pos).x;
    float blur = 0.0;
    float lo = c;
    float hi = c;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            float v = HOOKED_texOff(vec2(x, y) * RADIUS).x;
            blur += v;
            lo = min(lo, v);
            hi = max(hi, v);
        }
    }
    blur /= 9.0;
    float edge = clamp((hi - lo) * 4.0, 0.0, 1.0);
    float v = c + (c - blur) * STRENGTH * edge;
    return vec4(clamp(v, lo, hi), 0.0, 0.0, 1.0);
}
