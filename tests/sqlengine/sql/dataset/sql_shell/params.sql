-- Parameter values by their form: a 32-bit integer, a wider one, a float,
-- a text, an empty text and null.
-- args: --header --param i=5 --param wide=4000000000 --param f=2.5 --param t=g2 --param e= --null-param n --load dbf={dir}dbf.dbf
-- exit: 0
select shif from dbf where ob_pvalue = :i;
select count(*) c from dbf where ob_pvalue < :wide;
select ob_pvalue * :f x from dbf where ob_pvalue = 5;
select shif from dbf where pgroup = :t;
select count(*) c from dbf where shif = :e;
select count(*) c from dbf where shif = :n;
select count(*) c from dbf where shif <> :n
