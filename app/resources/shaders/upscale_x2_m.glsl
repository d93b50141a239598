// Velmora's own x2 luma upscale (M): doubles the luma plane with a bilinear fetch, then
// restores edge contrast within the local range (no halos). Written for this application.
//!HOOK LUMA
//!BIND HOOKED
//!WIDTH HOOKED.w 2 *
//!HEIGHT HOOKED.h 2 *
//!DESC velmora upscale x2 M

#define SHARPEN 0.25

vec4 hook() {
    float c = HOOKED_tex(HOOKED_pos).x;
    vec2 px = HOOKED_pt;
    float n = HOOKED_tex(HOOKED_pos + vec2(0.0, -px.y)).x;
    float s = HOOKED_tex(HOOKED_pos + vec2(0.0, px.y)).x;
    float e = HOOKED_tex(HOOKED_pos + vec2(px.x, 0.0)).x;
    float w = HOOKED_tex(HOOKED_pos + vec2(-px.x, 0.0)).x;
    float lo = min(c, min(min(n, s), min(e, w)));
    float hi = max(c, max(max(n, s), max(e, w)));
    float v = c + (4.0 * c - n - s - e - w) * SHARPEN;
    return vec4(clamp(v, lo, hi), 0.0, 0.0, 1.0);
}
