mark('good script ran');
