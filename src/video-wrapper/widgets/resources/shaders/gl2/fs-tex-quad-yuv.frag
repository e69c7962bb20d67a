#version 120
// Three single-channel planes of YUV 4:2:0 to RGB, ITU-R BT.601 limited range (luma black at
// 16, chroma zero at 128). Out-of-range results are clamped by the output stage.
uniform sampler2D quadTexY;
uniform sampler2D quadTexU;
uniform sampler2D quadTexV;
varying vec2 textureCoordinate;

void main()
{
    float y = texture2D(quadTexY, textureCoordinate).r * 1.164 - 0.073;
    float u = texture2D(quadTexU, textureCoordinate).r - 0.5;
    float v = texture2D(quadTexV, textureCoordinate).r - 0.5;
    gl_FragColor = vec4(y + 1.596 * v, y - 0.391 * u - 0.813 * v, y + 2.018 * u, 1.0);
}
