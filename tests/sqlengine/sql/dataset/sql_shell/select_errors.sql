-- Each SELECT error with its code, message and position; a failing
-- statement does not stop the next.
-- args: --marks --load dbf={dir}dbf.dbf
-- exit: 1
select shif
where shif = '1';
select shif as from from dbf;
select shif from dbf order by shif LIMIT 2;
delete from dbf WHRE shif = '1';
select shif from dbf where shif = '1' into x;
select shif from dbf order by nothing;
select shif from dbf order by 3;
select top x shif from dbf;
select shif from dbf group shif;
select shif, sum(ob_pvalue) from dbf;
select shif from dbf join dbf d on shif = d.shif;
select shif from dbf union corresponding by (nothing) select shif from dbf;
select count(*) n from dbf
