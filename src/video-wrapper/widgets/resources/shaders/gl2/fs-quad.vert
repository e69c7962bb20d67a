#version 120
// Full-viewport quad, scaled to the letterbox of the picture. The texture coordinate runs
// from 0 to 1 across the quad, with its y flipped so that the first picture row is on top.
attribute vec2 vertexPosition;
uniform vec2 quadScale;
varying vec2 textureCoordinate;

void main()
{
    gl_Position = vec4(vertexPosition * quadScale, 0.0, 1.0);
    vec2 t = vertexPosition * 0.5 + 0.5;
    textureCoordinate = vec2(t.x, 1.0 - t.y);
}
