mark('syntax error script ran');
var broken = ;
