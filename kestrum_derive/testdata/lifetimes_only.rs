struct V<'a, 'b>(&'a str, &'b str);
