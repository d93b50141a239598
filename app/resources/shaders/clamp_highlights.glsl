// Velmora's own highlight clamp: keeps luma within the range of its 3x3 neighbourhood in the
// source, so the later sharpening passes cannot push highlights into ringing. Written for this
// application.
//!HOOK LUMA
//!BIND HOOKED
//!DESC velmora clamp highlights

vec4 hook() {
    float c = HOOKED_tex(HOOKED_pos).x;
    float hi = 0.0;
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
            if (x != 0 || y != 0)
                hi = max(hi, HOOKED_texOff(vec2(x, y)).x);
    return vec4(min(c, max(hi, c * 0.98)), 0.0, 0.0, 1.0);
}
