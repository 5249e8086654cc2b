


         ЬЬЬЬЬЬЬЬЬЬЬЬЬЬЬЬЬЬ       ЬЬЬЬЬЬ    ЬЬЬЬЬЬЬЬЬЬ        ЬЬЬЬЬЬЬЬЬЬ      
        °±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ    Я°±ІЫЫЫЫЫЫЬ    Ь°±ІЫЫЫЫЫЫЯ       
        Я°±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫ      ЯЯЯЯЯЯ       Я°±ІЫЫЫЫЫЫЬЬ°±ІЫЫЫЫЫЫЯ         
                  °±ІЫЫЫЫЫЫЫ      ЬЬЬЬЬЬ         Я°±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЯ           
                  °±ІЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ          Я°±ІЫЫЫЫЫЫЫЫЫЯ             
       ЬЬЬЬЬЬЬ    °±ІЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ            °±ІЫЫЫЫЫЫЫ               
      °±ІЫЫЫЫЫЫ   °±ІЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ          Ь°±ІЫЫЫЫЫЫЫЫЫЬ             
      °±ІЫЫЫЫЫЫЬЬЬ°±ІЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ        Ь°±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЬ           
      °±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫ     °±ІЫЫЫЫЫ      Ь°±ІЫЫЫЫЫЫЯЯ°±ІЫЫЫЫЫЫЬ         
      Я°±ІЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЫЯ     °±ІЫЫЫЫЫ    Ь°±ІЫЫЫЫЫЫЯ    Я°±ІЫЫЫЫЫЫЬ       
        ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ        ЯЯЯЯЯЯ    ЯЯЯЯЯЯЯЯЯЯ        ЯЯЯЯЯЯЯЯЯЯ      
                     Application Generator v2.0
                          Written by Vorlen



 Upload this Application to: 

           ® D„mmerung Ї +1 555-010-0142

                      Alias: GUEST
                   Password: WYV  


 If you want your application to recieve any SERIOUS consideration,
    Include some of your work.. The more the better!

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю

              Alias:  Ґightj„r
          Real Name:  JЃrgen MЃller
       Phone Number:  555-010-0199
        Data Number:  555-010-0123
        City, State:  Malm”, Sk†ne


      Computer Type:  80486dx
      Graphics Card:  SVGA
         Sound Card:  GUS
        Modem Speed:  14.4k

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю

User References:

                  1:  Kestrel
                  2:  
                  3:  

Board References:

                  1:  Dusty Attic (555)
                  2:  
                  3:  

Affiliations:

                  1:  
                  2:  
                  3:  

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю


VGA Application to JiX

Ґightj„r can do VGA.
Ґightj„r can do RIP.

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю



Coding Application to JiX

Ґightj„r can use Pascal.
Ґightj„r can use C/C++.
Ґightj„r can use Assembler.
Ґightj„r can do VGA.
Ґightj„r can do sound.

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю



Courier Application to JiX

Ґightj„r calls:
040 Malm”

08 G”teborg

юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю



Notes:

GrЃб dich!




юДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДю

                     Application Generator v2.0
                          Written by Vorlen

