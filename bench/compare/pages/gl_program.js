// One WebGL program from its two sources, with the attributes at the
// locations of their order; failures go out as "BENCH error" lines.
(function (global) {
  'use strict';
  function compile(gl, type, source) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      benchReport('error shader ' + gl.getShaderInfoLog(shader));
    }
    return shader;
  }

  global.benchProgram = function (gl, vertexSource, fragmentSource, attributes) {
    var program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexSource));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragmentSource));
    attributes.forEach(function (name, location) {
      gl.bindAttribLocation(program, location, name);
    });
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      benchReport('error link ' + gl.getProgramInfoLog(program));
    }
    gl.useProgram(program);
    return program;
  };
})(this);
