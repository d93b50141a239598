// Velmora's final enhancement pass: a gentle saturation and contrast lift of the finished
// picture, tuned for flat-shaded animation. Written for this application.
//!HOOK MAIN
//!BIND HOOKED
//!DESC velmora anime enhancement

vec4 hook() {
    vec4 c = HOOKED_tex(HOOKED_pos);
    float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    vec3 sat = mix(vec3(l), c.rgb, 1.08);
    vec3 con = (sat - 0.5) * 1.03 + 0.5;
    return vec4(clamp(con, 0.0, 1.0), c.a);
}
